// The profile actions of ProfilePanel: New, Edit, Delete, Delete all, the save
// of the credentials at a certification's start, and the writes kept back
// while a backup job ran.
#include <QLineEdit>
#include <QPushButton>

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
    ~WipedProfile() { secure_wipe(profile.password); }
};

}  // namespace

bool ProfilePanel::limit_reached() {
    try {
        return database_->count() >= database_->max_profiles();
    } catch (const std::exception&) {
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

void ProfilePanel::_new_credential_profile() {
    if (database_busy_) return;  // the button is disabled meanwhile
    if (limit_reached()) return show_limit_warning();
    auto values = dialogs_.edit_profile(&window_, QStringLiteral("Νέο προφίλ Taxisnet"), nullptr);
    if (!values) return;
    const WipedProfile created{profile_from(new_profile_id(), *values)};
    if (!store_profile(created.profile, true, SAVE_FAILED)) return;
    clear_search_text();
    _refresh_profile_controls(created.profile.profile_id);
    window_.set_status(QStringLiteral("Αποθηκεύτηκε το προφίλ «%1» στη Vastora.").arg(q(values->label)));
}

void ProfilePanel::_edit_credential_profile() {
    if (database_busy_) {
        dialogs_.information(
            &window_, QStringLiteral("Εργασία αντιγράφου σε εξέλιξη"),
            QStringLiteral("Περιμένετε να ολοκληρωθεί η εξαγωγή ή η εισαγωγή του αντιγράφου προφίλ."));
        return;
    }
    auto stored = selected_profile();
    if (!stored) return;
    const WipedProfile current{std::move(*stored)};
    auto values =
        dialogs_.edit_profile(&window_, QStringLiteral("Επεξεργασία προφίλ Taxisnet"), &current.profile);
    if (!values) return;
    const WipedProfile edited{profile_from(current.profile.profile_id, *values)};
    if (!store_profile(edited.profile, false, QStringLiteral("Αποτυχία ενημέρωσης"))) return;
    clear_search_text();
    _refresh_profile_controls(edited.profile.profile_id, CredentialFields::reload);
    window_.set_status(QStringLiteral("Ενημερώθηκε το προφίλ «%1».").arg(q(values->label)));
}

void ProfilePanel::_delete_selected_profile() {
    if (database_busy_) return;  // the button is disabled meanwhile
    auto stored = selected_profile();
    if (!stored) return;
    const WipedProfile current{std::move(*stored)};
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

bool ProfilePanel::_save_current_credentials_to_profile(const std::string& username,
                                                        const std::string& password) {
    WipedProfile to_store;
    if (auto stored = selected_profile()) {
        to_store.profile = std::move(*stored);
    } else {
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
        if (label.empty()) return false;
        to_store.profile.profile_id = new_profile_id();
        to_store.profile.label = label;
    }
    to_store.profile.username = username;
    secure_wipe(to_store.profile.password);
    to_store.profile.password = password;

    if (database_busy_) {
        // A backup job may hold the write lock longer than a writer waits.
        deferred_saves_.push_back(to_store.profile);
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

void ProfilePanel::write_deferred_changes() {
    if (database_busy_ || (deferred_saves_.empty() && !deferred_default_)) return;
    std::optional<std::string> select = selected_profile_id_;
    for (const auto& profile : deferred_saves_) {
        if (!store_profile(profile, true, SAVE_FAILED)) break;
        select = profile.profile_id;
    }
    wipe_passwords(deferred_saves_);
    deferred_saves_.clear();
    if (deferred_default_) {
        select = *deferred_default_;
        deferred_default_.reset();
        try {
            database_->set_default_profile_id(select);
        } catch (const std::exception& failure) {
            dialogs_.error(&window_, SAVE_FAILED, q(profile_error_text(failure)));
        }
    }
    _refresh_profile_controls(select);
}

}  // namespace pelora
