// The profile actions of ProfilePanel: New, Edit, Delete, Delete all, the save
// of the credentials at a certification's start, and the writes kept back
// while a backup job ran.
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <utility>

#include "app/text.h"
#include "gui/credential_profile_dialog.h"
#include "gui/dialog_service.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_error_text.h"
#include "gui/profile_panel.h"
#include "gui/qt_text.h"
#include "platform/secure_memory.h"
#include "profiles/large_profile_database.h"

namespace pelora {

namespace {

const QString SAVE_FAILED = QStringLiteral("Αποτυχία αποθήκευσης");
const QString DELETE_FAILED = QStringLiteral("Αποτυχία διαγραφής");

// The id is passed by value, so a caller may give the id of the very profile it is about to
// overwrite. The values are copied, not moved, because callers still read the label from them for
// the status line.
CredentialProfile profile_from(std::string profile_id, EditedProfile& values) {
    CredentialProfile profile;
    profile.profile_id = std::move(profile_id);
    profile.label = values.label;
    profile.username = values.username;
    profile.password = values.password;
    profile.owner = values.owner;
    return profile;
}

// A profile whose password is wiped when it goes out of scope.
struct WipedProfile {
    CredentialProfile profile;
    // Runs on every way out, early returns and exceptions included. It also works for const
    // objects, since constness no longer applies once destruction has begun.
    ~WipedProfile() { secure_wipe(profile.password); }
};

}  // namespace

// Equality already counts as full: with a maximum of 10, ten stored profiles give true and nine
// give false.
bool ProfilePanel::limit_reached() {
    try {
        return database_->count() >= database_->max_profiles();
    } catch (const std::exception&) {
        // When the fresh count fails, the total from the last successful recount decides, so the
        // user still gets an answer.
        return profile_total_ >= database_->max_profiles();
    }
}

void ProfilePanel::show_limit_warning() {
    dialogs_.warning(
        &window_, QStringLiteral("Συμπληρώθηκε το όριο"),
        QStringLiteral("Η βάση έχει φτάσει το όριο των %1 προφίλ. Διαγράψτε προφίλ που δεν χρειάζεστε "
                       "για να προσθέσετε νέα.")
            .arg(grouped_count(database_->max_profiles())));
}

// Reports its own failure, so callers only stop or retry. Either call may be the one that failed:
// false does not prove that the profile itself was left unwritten.
bool ProfilePanel::store_profile(const CredentialProfile& profile, bool make_default, const QString& title) {
    try {
        database_->upsert(profile);
        if (make_default) database_->set_default_profile_id(profile.profile_id);
        return true;
    } catch (const std::exception& failure) {
        dialogs_.error(&window_, title, q(profile_error_text(failure)));
        return false;
    }
}

// Ends with the profile stored, or with false when the user cancels the reopened editor. On
// success values holds the edit that was really saved, perhaps a later one than the caller passed
// in, and callers build their status text from it.
bool ProfilePanel::store_until_saved(CredentialProfile& profile, std::optional<EditedProfile>& values,
                                     bool make_default, const QString& failure_title, const QString& title,
                                     ProfileEditorTab tab) {
    while (!store_profile(profile, make_default, failure_title)) {
        // Nothing typed is lost: the editor opens again on it, to save again or cancel.
        values = dialogs_.edit_profile(&window_, title, &profile, tab);
        if (!values) return false;
        // Wiped before the assignment below replaces it, since an ordinary string assignment may
        // leave the old characters in memory.
        secure_wipe(profile.password);
        // The id stays the same across attempts, so a retry after a failed default setting
        // addresses the same profile and does not add another.
        profile = profile_from(profile.profile_id, *values);
    }
    return true;
}

void ProfilePanel::_new_credential_profile() {
    if (database_busy_) return;  // the button is disabled meanwhile
    if (limit_reached()) return show_limit_warning();
    const QString title = QStringLiteral("Νέο προφίλ Taxisnet");
    auto values = dialogs_.edit_profile(&window_, title, nullptr, ProfileEditorTab::sign_in);
    if (!values) return;
    // The id is made once, before the first attempt to save. The wrapper then wipes the password
    // whether the save succeeds or the user gives up.
    WipedProfile created{profile_from(new_profile_id(), *values)};
    if (!store_until_saved(created.profile, values, true, SAVE_FAILED, title, ProfileEditorTab::sign_in))
        return;
    // The search text goes first, silently. The refresh then lists without a filter that might
    // leave the new profile out of the results.
    clear_search_text();
    _refresh_profile_controls(created.profile.profile_id);
    window_.set_status(QStringLiteral("Αποθηκεύτηκε το προφίλ «%1» στη Vastora.").arg(q(values->label)));
}

void ProfilePanel::_edit_credential_profile(ProfileEditorTab tab) {
    if (database_busy_) {
        dialogs_.information(
            &window_, QStringLiteral("Εργασία αντιγράφου σε εξέλιξη"),
            QStringLiteral("Περιμένετε να ολοκληρωθεί η εξαγωγή ή η εισαγωγή του αντιγράφου προφίλ."));
        return;
    }
    auto stored = selected_profile();
    if (!stored) return;
    // The stored copy only fills the editor and supplies the id. The edit is built as a separate
    // profile, so cancelling leaves nothing to undo.
    const WipedProfile current{std::move(*stored)};
    const QString title = QStringLiteral("Επεξεργασία προφίλ Taxisnet");
    auto values = dialogs_.edit_profile(&window_, title, &current.profile, tab);
    if (!values) return;
    WipedProfile edited{profile_from(current.profile.profile_id, *values)};
    if (!store_until_saved(edited.profile, values, false, QStringLiteral("Αποτυχία ενημέρωσης"), title, tab))
        return;
    clear_search_text();
    // The selected id is the same before and after an edit, and an unchanged selection normally
    // keeps the typed fields. Reload is what brings the new username and password into view.
    _refresh_profile_controls(edited.profile.profile_id, CredentialFields::reload);
    window_.set_status(QStringLiteral("Ενημερώθηκε το προφίλ «%1».").arg(q(values->label)));
}

void ProfilePanel::_delete_selected_profile() {
    if (database_busy_) return;  // the button is disabled meanwhile
    auto stored = selected_profile();
    if (!stored) return;
    const WipedProfile current{std::move(*stored)};
    // Taken before the deletion, as the final status line still needs the name when the profile is
    // gone.
    const QString label = q(current.profile.label);
    if (!dialogs_.ask_yes_no(&window_, QStringLiteral("Διαγραφή προφίλ"),
                             QStringLiteral("Να διαγραφεί οριστικά το προφίλ «%1»;").arg(label))) {
        return;
    }
    try {
        database_->delete_profile(current.profile.profile_id);
    } catch (const std::exception& failure) {
        dialogs_.error(&window_, DELETE_FAILED, q(profile_error_text(failure)));
        return;
    }
    // Selecting nothing also empties the username and password fields, because the selection has
    // changed from the deleted profile to none.
    _refresh_profile_controls(std::nullopt);
    window_.set_status(QStringLiteral("Διαγράφηκε το προφίλ «%1».").arg(label));
}

void ProfilePanel::_delete_saved_credentials() {
    if (database_busy_) return;  // the button is disabled meanwhile
    if (!dialogs_.ask_yes_no(
            &window_, QStringLiteral("Διαγραφή όλης της βάσης"),
            QStringLiteral("Να διαγραφούν οριστικά και τα %1 προφίλ;\n\nΔημιουργήστε πρώτα ένα "
                           "κρυπτογραφημένο backup.")
                .arg(grouped_count(profile_total_)))) {
        return;
    }
    try {
        database_->clear();
    } catch (const std::exception& failure) {
        dialogs_.error(&window_, DELETE_FAILED, q(profile_error_text(failure)));
        return;
    }
    _refresh_profile_controls(std::nullopt);
    window_.set_status(QStringLiteral("Διαγράφηκαν όλα τα προφίλ της Vastora."));
}

// Updates the selected profile, or asks for a name and creates one when none is selected. True
// means the credentials were stored or queued for the end of a backup job; false means the user
// declined, the limit was reached or the write failed.
bool ProfilePanel::_save_current_credentials_to_profile(const std::string& username,
                                                        const SecretString& password) {
    WipedProfile to_store;
    bool created = false;
    if (auto stored = selected_profile()) {
        to_store.profile = std::move(*stored);
    } else {
        created = true;
        if (limit_reached()) {
            show_limit_warning();
            return false;
        }
        const auto name =
            dialogs_.ask_text(&window_, QStringLiteral("Ονομασία προφίλ"),
                              QStringLiteral("Γράψτε το ονοματεπώνυμο ή την επωνυμία για αυτούς τους "
                                             "κωδικούς Taxisnet:"));
        if (!name) return false;
        const std::string label = trim(name->toStdString());
        // A name of blanks alone trims to empty and counts as declining, before an id is made.
        if (label.empty()) return false;
        to_store.profile.profile_id = new_profile_id();
        to_store.profile.label = label;
    }
    to_store.profile.username = username;
    secure_wipe(to_store.profile.password);
    to_store.profile.password = password;

    if (database_busy_) {
        // A backup job may hold the write lock longer than a writer waits.
        HeldCredentials held{to_store.profile, created};
        // Of an existing profile only what the user changed is held.
        if (!created) held.profile.owner = ProfileOwnerDetails{};
        // The queue keeps its own copy of the password, because to_store wipes its own on return.
        // The copies are wiped when the queue is written or the panel is destroyed.
        deferred_saves_.push_back(std::move(held));
        // A held save also makes its profile the default, so an earlier held choice is dropped.
        // Choosing B and then saving A ends with A; saving A and then choosing B ends with B.
        deferred_default_.reset();
        report(
            QStringLiteral("Τα στοιχεία σύνδεσης θα αποθηκευτούν στο προφίλ «%1» μόλις ολοκληρωθεί η εργασία "
                           "αντιγράφου.")
                .arg(q(to_store.profile.label)));
        return true;
    }
    if (!store_profile(to_store.profile, true, SAVE_FAILED)) return false;
    clear_search_text();
    _refresh_profile_controls(to_store.profile.profile_id);
    return true;
}

// Writes what was queued during a backup job, in the order it was queued, so the last save to a
// profile wins. One failing entry does not stop the others: problems are gathered and shown after
// the list has been refreshed.
void ProfilePanel::write_deferred_changes() {
    if (database_busy_ || (deferred_saves_.empty() && !deferred_default_)) return;
    // Both queues are emptied before any write, so an entry that fails is reported once and not
    // tried again at the next call.
    std::vector<HeldCredentials> held = std::exchange(deferred_saves_, {});
    // The outer optional says whether a choice was held at all, the inner one whether it was a
    // profile. An empty inner value means the user chose to have no default.
    std::optional<std::optional<std::string>> held_default = std::exchange(deferred_default_, std::nullopt);
    std::optional<std::string> select = selected_profile_id_;
    QStringList removed;
    QStringList failed;
    for (HeldCredentials& change : held) {
        const QString label = QStringLiteral("«%1»").arg(q(change.profile.label));
        try {
            WipedProfile to_store;
            if (change.created) {
                to_store.profile = change.profile;
            } else {
                // The profile as it is now, which the job may have replaced or removed.
                std::optional<CredentialProfile> current = database_->get(change.profile.profile_id);
                if (!current) {
                    removed << label;
                    continue;
                }
                to_store.profile = std::move(*current);
                secure_wipe(to_store.profile.password);
                // Only the sign-in is laid over the fresh copy, so owner details or a label that
                // the job brought in survive.
                to_store.profile.username = change.profile.username;
                to_store.profile.password = change.profile.password;
            }
            database_->upsert(to_store.profile);
            database_->set_default_profile_id(to_store.profile.profile_id);
            // Reached only when both writes succeeded, so a failed entry never becomes the
            // selection. After several successes the last one is shown.
            select = to_store.profile.profile_id;
        } catch (const std::exception& failure) {
            failed << label + QStringLiteral(": ") + q(profile_error_text(failure));
        }
    }
    // Done after the loop so that skipped and failed entries are wiped too.
    for (HeldCredentials& change : held) secure_wipe(change.profile.password);
    // Comes after the saves because a choice still held here was made after the last queued save,
    // and has to override the default that save has just set.
    if (held_default) {
        try {
            // A profile chosen during the job that the job removed is not made the default.
            if (!*held_default || database_->get(*held_default)) {
                database_->set_default_profile_id(*held_default);
                select = *held_default;
            }
        } catch (const std::exception& failure) {
            failed << QStringLiteral("προεπιλεγμένο προφίλ: ") + q(profile_error_text(failure));
        }
    }
    _refresh_profile_controls(select);
    if (!removed.isEmpty()) {
        window_._append_log(
            QStringLiteral("Τα στοιχεία σύνδεσης για %1 δεν αποθηκεύτηκαν: το προφίλ αφαιρέθηκε με την "
                           "εισαγωγή του αντιγράφου.")
                .arg(removed.join(QStringLiteral(", "))));
    }
    if (!failed.isEmpty()) {
        for (const QString& line : failed) window_._append_log(QStringLiteral("Δεν αποθηκεύτηκε: ") + line);
        dialogs_.error(&window_, SAVE_FAILED,
                       QStringLiteral("Δεν αποθηκεύτηκαν όσα κρατήθηκαν κατά την εργασία αντιγράφου:\n\n") +
                           failed.join(QStringLiteral("\n")));
    }
}

}  // namespace pelora
