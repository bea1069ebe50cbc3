#pragma once
// The "Δημιουργία νέου PDF" group's document buttons and their flow: a solemn
// declaration or an authorization for the selected profile, written into the
// generated-documents folder, made the window's chosen PDF and offered for
// certification at once; and the help on both.
#include <QObject>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>

#include "profiles/credential_profile.h"

class QPushButton;
class QWidget;

namespace pelora {

class DialogService;
class DocumentHelpWindow;
class PeloraHelperApp;
class ProfilePanel;

class DocumentActions : public QObject {
    Q_OBJECT
public:
    DocumentActions(ProfilePanel& profiles, DialogService& dialogs, PeloraHelperApp& window);

    // Creates the buttons as children of `parent`; the window places them.
    void build(QWidget* parent);
    QPushButton* declaration_button() const { return declaration_button_; }
    QPushButton* authorization_button() const { return authorization_button_; }
    QPushButton* help_button() const { return help_button_; }

    // Both document buttons need filling-in on and a selected profile.
    void update_buttons(bool fill_on, bool profile_selected);

    // --- the document flow (nothing happens while a certification runs) -------------------
    void _create_declaration_document();
    void _create_authorization_document();
    // The selected profile once its issuer's details are complete (offering the
    // editor when some are blank), or nothing.
    std::optional<CredentialProfile> _selected_document_profile();
    // The labels of the blank required owner fields, in field order.
    static QStringList _missing_owner_details(const CredentialProfile& profile);
    // Takes a freshly written PDF as the chosen one and asks whether to certify it now.
    void _generated_document_ready(const std::filesystem::path& pdf_path, const QString& document_name);
    // Opens another help window over the main window.
    DocumentHelpWindow* _show_document_help();

Q_SIGNALS:
    // The user wants the document just made certified now.
    void certification_requested();

private:
    ProfilePanel& profiles_;
    DialogService& dialogs_;
    PeloraHelperApp& window_;
    QPushButton* declaration_button_ = nullptr;
    QPushButton* authorization_button_ = nullptr;
    QPushButton* help_button_ = nullptr;
};

}  // namespace pelora
