#pragma once
// Every dialog the window shows goes through this interface: message boxes,
// questions, text input, file dialogs and the searchable choice list. The
// product uses QtDialogService; tests answer through a scripted one.
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "app/ui_prompt.h"
#include "gui/authorization_dialog.h"
#include "gui/credential_profile_dialog.h"
#include "gui/declaration_dialog.h"

class QWidget;

namespace pelora {

enum class YesNoCancel { yes, no, cancel };

class DialogService {
public:
    virtual ~DialogService() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void error(QWidget* parent, const QString& title, const QString& text) = 0;

    // True for "Ναι", false for "Όχι" or a closed box.
    virtual bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) = 0;
    // A closed box counts as cancel.
    virtual YesNoCancel ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) = 0;

    // A one-line text with OK and cancel: the text as typed (not trimmed), or
    // nothing when cancelled. `masked` shows every character as "●".
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& initial = {}, bool masked = false) = 0;

    // The system's open-file dialog: the chosen path, or empty text when cancelled.
    // `filters` are Qt name filters such as "Αρχεία PDF (*.pdf)"; an empty
    // `directory` starts in the dialog's default folder.
    virtual QString open_file(QWidget* parent, const QString& title, const QString& directory,
                              const QStringList& filters) = 0;
    // The system's save-file dialog, starting with `proposed_path`; empty when cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                              const QStringList& filters, const QString& default_suffix) = 0;

    // The searchable choice list: the chosen option's value, or nothing when cancelled.
    virtual std::optional<std::string> ask_choice(QWidget* parent, const QString& title,
                                                  const QString& message,
                                                  const std::vector<PromptOption>& options) = 0;

    // The profile editor (CredentialProfileDialog) on `profile`, or on a new
    // profile when it is null, opened on `tab`: the four values, or nothing when cancelled.
    virtual std::optional<EditedProfile> edit_profile(QWidget* parent, const QString& title,
                                                      const CredentialProfile* profile,
                                                      ProfileEditorTab tab) = 0;

    // The document dialogs (DeclarationDialog, AuthorizationDialog): their
    // texts once confirmed, or nothing when cancelled.
    virtual std::optional<DeclarationValues> ask_declaration(QWidget* parent) = 0;
    virtual std::optional<AuthorizationValues> ask_authorization(QWidget* parent) = 0;
};

}  // namespace pelora
