/*
 * Leads from a button click to a finished PDF that is chosen in the main window. Both create
 * methods take the same path: get a complete profile, ask for the texts, write the file, then hand
 * its path to _generated_document_ready(). An empty optional at any step ends the flow, and
 * whoever returned it has already shown whatever message was due. The class keeps no document
 * state between clicks; the chosen PDF lives in the window, and certification is only requested
 * through a signal. build() has to run before update_buttons(), which uses the button pointers
 * unchecked.
 */
#include "gui/document_actions.h"

#include <QFontMetrics>
#include <QPushButton>
#include <exception>
#include <nlohmann/json.hpp>

#include "app/file_fault.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/pdf_validation.h"
#include "documents/generated_documents.h"
#include "gui/colored_button.h"
#include "gui/dialog_service.h"
#include "gui/document_help_window.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_panel.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"

namespace pelora {
namespace fs = std::filesystem;
namespace {

const QString CREATION_FAILED_TITLE = QStringLiteral("Αποτυχία δημιουργίας PDF");

// The log keeps the system's code of a failing disk beside the message.
void log_creation_failure(PeloraHelperApp& window, const std::exception& failure) {
    window._append_log(CREATION_FAILED_TITLE + QStringLiteral(": ") +
                       QString::fromStdString(with_system_code(failure.what(), system_code_text(failure))));
}

// Pairs value i with the name of spec i, so AuthorizedPerson must keep the order of
// AUTHORIZED_FIELD_SPECS. The ordered JSON type keeps the keys in that order as well.
nlohmann::ordered_json person_mapping(const AuthorizedPerson& person) {
    nlohmann::ordered_json mapping = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i)
        mapping[std::string(AUTHORIZED_FIELD_SPECS[i].name)] = person[i].toStdString();
    return mapping;
}

}  // namespace

// The window becomes the QObject parent and so deletes this object. The panel and the dialog
// service are held by reference and must outlive it.
DocumentActions::DocumentActions(ProfilePanel& profiles, DialogService& dialogs, PeloraHelperApp& window)
    : QObject(&window), profiles_(profiles), dialogs_(dialogs), window_(window) {}

void DocumentActions::build(QWidget* parent) {
    declaration_button_ = _colored_button(parent, QStringLiteral("Νέα &Υπεύθυνη Δήλωση…"),
                                          QStringLiteral("#2563EB"), QStringLiteral("#1D4ED8"));
    declaration_button_->setObjectName(QStringLiteral("declaration_button"));
    authorization_button_ = _colored_button(parent, QStringLiteral("Νέα Ε&ξουσιοδότηση…"),
                                            QStringLiteral("#7C3AED"), QStringLiteral("#6D28D9"));
    authorization_button_->setObjectName(QStringLiteral("authorization_button"));
    // The minimum width set below is 11 digits plus 16 pixels: at 7 pixels a digit, 93.
    help_button_ = new QPushButton(QStringLiteral("? Οδηγίες"), parent);
    help_button_->setObjectName(QStringLiteral("document_help_button"));
    // 11 characters wide.
    help_button_->setMinimumWidth(
        QFontMetrics(help_button_->font()).horizontalAdvance(QLatin1Char('0')) * 11 + 16);
    connect(declaration_button_, &QPushButton::clicked, this, [this] { _create_declaration_document(); });
    connect(authorization_button_, &QPushButton::clicked, this, [this] { _create_authorization_document(); });
    connect(help_button_, &QPushButton::clicked, this, [this] { _show_document_help(); });
    // Both document buttons start disabled until the window reports its state; the help button is
    // left enabled.
    update_buttons(false, false);
}

void DocumentActions::update_buttons(bool fill_on, bool profile_selected) {
    const bool enabled = fill_on && profile_selected;
    declaration_button_->setEnabled(enabled);
    authorization_button_->setEnabled(enabled);
}

void DocumentActions::_create_declaration_document() {
    if (window_.certification_running()) return;
    // The profile is settled before the form opens, so nobody types a text that then cannot be
    // used.
    const std::optional<CredentialProfile> profile = _selected_document_profile();
    if (!profile) return;
    const std::optional<DeclarationValues> values = dialogs_.ask_declaration(&window_);
    if (!values) return;
    fs::path path;
    try {
        const nlohmann::ordered_json owner = profile->owner.to_dict();
        // This is only the proposed path. The one returned by the create call replaces it and is
        // what the later steps use.
        path = generated_document_path(DOWNLOAD_DIRECTORY(), owner, DECLARATION_DOCUMENT_KIND);
        path = create_declaration_pdf(path, owner, values->recipient.toStdString(), values->statement.toStdString());
    } catch (const std::exception& failure) {
        log_creation_failure(window_, failure);
        dialogs_.error(&window_, CREATION_FAILED_TITLE,
                       QStringLiteral("Δεν ήταν δυνατή η δημιουργία της Υπεύθυνης Δήλωσης:\n") +
                           QString::fromUtf8(failure.what()));
        return;
    }
    // Kept outside the try block, so that a problem in the follow-up is not reported as a failed
    // creation.
    _generated_document_ready(path, QStringLiteral("Υπεύθυνη Δήλωση"));
}

void DocumentActions::_create_authorization_document() {
    if (window_.certification_running()) return;
    const std::optional<CredentialProfile> profile = _selected_document_profile();
    if (!profile) return;
    const std::optional<AuthorizationValues> values = dialogs_.ask_authorization(&window_);
    if (!values) return;
    fs::path path;
    try {
        const nlohmann::ordered_json owner = profile->owner.to_dict();
        // The persons keep the order of the form, one JSON object each; an empty list would give
        // an empty array.
        nlohmann::ordered_json persons = nlohmann::ordered_json::array();
        for (const AuthorizedPerson& person : values->persons) persons.push_back(person_mapping(person));
        path = generated_document_path(DOWNLOAD_DIRECTORY(), owner, AUTHORIZATION_DOCUMENT_KIND);
        path = create_authorization_pdf(path, owner, persons, values->text.toStdString());
    } catch (const std::exception& failure) {
        log_creation_failure(window_, failure);
        dialogs_.error(&window_, CREATION_FAILED_TITLE,
                       QStringLiteral("Δεν ήταν δυνατή η δημιουργία της Εξουσιοδότησης:\n") +
                           QString::fromUtf8(failure.what()));
        return;
    }
    _generated_document_ready(path, QStringLiteral("Εξουσιοδότηση"));
}

std::optional<CredentialProfile> DocumentActions::_selected_document_profile() {
    // The id is kept for the second lookup after the edit, so the check returns to the same
    // profile even if the selection has changed by then.
    const std::optional<std::string> profile_id = profiles_.selected_profile_id();
    std::optional<CredentialProfile> profile = profiles_._profile_by_id(profile_id);
    if (!profile) {
        dialogs_.error(
            &window_, QStringLiteral("Επιλέξτε προφίλ"),
            QStringLiteral("Για τη δημιουργία εγγράφου επιλέξτε πρώτα ένα αποθηκευμένο προφίλ Taxisnet."));
        return std::nullopt;
    }
    QStringList missing = _missing_owner_details(*profile);
    if (missing.isEmpty()) return profile;
    const bool edit = dialogs_.ask_yes_no(
        &window_, QStringLiteral("Λείπουν στοιχεία εκδότη"),
        QStringLiteral(
            "Για να δημιουργηθεί το έγγραφο πρέπει να συμπληρωθούν μία φορά τα στοιχεία του εκδότη στο "
            "προφίλ.\n\nΛείπουν: %1.\n\nΝα ανοίξει τώρα η επεξεργασία προφίλ;")
            .arg(missing.join(QStringLiteral(", "))));
    if (!edit) return std::nullopt;
    profiles_._edit_credential_profile(ProfileEditorTab::owner_details);
    // The local profile is a copy from before the edit and would still show the old blanks, so it
    // is fetched again. If it no longer exists, the flow ends without a message.
    profile = profiles_._profile_by_id(profile_id);
    if (!profile) return std::nullopt;
    missing = _missing_owner_details(*profile);
    // Cancelling the editor also ends up here, because the details are then still missing.
    if (!missing.isEmpty()) {
        dialogs_.error(&window_, QStringLiteral("Ελλιπή στοιχεία"),
                       QStringLiteral("Το έγγραφο δεν δημιουργήθηκε. Εξακολουθούν να λείπουν: %1.")
                           .arg(missing.join(QStringLiteral(", "))));
        return std::nullopt;
    }
    return profile;
}

// An empty list means the profile is complete. The labels follow the order of
// REQUIRED_OWNER_FIELDS, and each name there needs an entry in OWNER_FIELD_SPECS, as callers see a
// gap only through its label.
QStringList DocumentActions::_missing_owner_details(const CredentialProfile& profile) {
    QStringList labels;
    for (std::string_view name : REQUIRED_OWNER_FIELDS) {
        const std::string* value = profile.owner.field(name);
        // A field unknown to the owner (null) counts as missing, and so does one with only white
        // space, such as "  ".
        if (value != nullptr && !q(*value).trimmed().isEmpty()) continue;
        for (const OwnerFieldSpec& owner_field : OWNER_FIELD_SPECS) {
            if (owner_field.name == name) labels << q(owner_field.label);
        }
    }
    return labels;
}

void DocumentActions::_generated_document_ready(const fs::path& pdf_path, const QString& document_name) {
    fs::path checked;
    try {
        // Checked before the window is touched: on failure the previously chosen PDF and the
        // status text stay as they were.
        checked = validate_pdf(path_to_utf8(pdf_path));
    } catch (const std::exception& failure) {
        dialogs_.error(&window_, CREATION_FAILED_TITLE, QString::fromUtf8(failure.what()));
        return;
    }
    const QString path_text = qstring_from_path(checked);
    // Must come before the signal below, which carries no path. It also means the document stays
    // chosen when the person answers "no".
    window_.set_chosen_pdf(path_text);
    window_.set_status(
        QStringLiteral("Δημιουργήθηκε %1. Το PDF επιλέχθηκε για ψηφιακή βεβαίωση.").arg(document_name));
    window_._append_log(
        QStringLiteral("Δημιουργήθηκε νέο PDF: %1.").arg(qstring_from_path(checked.filename())));
    const bool certify = dialogs_.ask_yes_no(
        &window_, QStringLiteral("Το PDF δημιουργήθηκε"),
        QStringLiteral(
            "Η %1 δημιουργήθηκε και επιλέχθηκε στην εφαρμογή.\n\nΝα ξεκινήσει τώρα η ψηφιακή βεβαίωση "
            "μέσω της επίσημης υπηρεσίας Pelora;\n\nΕπιλέξτε «Όχι» για να ανοίξει πρώτα το PDF και να το "
            "ελέγξετε.")
            .arg(document_name));
    if (certify) {
        Q_EMIT certification_requested();
        return;
    }
    // The PDF is already saved and chosen at this point, so a viewer that fails to start earns a
    // warning, not an error.
    try {
        window_.open_with_default_program(checked);
    } catch (const std::exception& failure) {
        dialogs_.warning(&window_, QStringLiteral("Δεν άνοιξε το PDF"),
                         QStringLiteral("Το PDF αποθηκεύτηκε κανονικά, αλλά δεν άνοιξε αυτόματα:\n") +
                             QString::fromUtf8(failure.what()));
    }
}

DocumentHelpWindow* DocumentActions::_show_document_help() {
    auto* help = new DocumentHelpWindow(&window_);
    // Placed before it is shown, so that it first appears in position; raise() and
    // activateWindow() then bring it to the front.
    help->place_over(&window_);
    help->show();
    help->raise();
    help->activateWindow();
    return help;
}

}  // namespace pelora
