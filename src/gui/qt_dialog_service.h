/*
 * Implements the DialogService interface with real Qt dialogs that block the caller until the
 * person has answered. Callers work through the base class and receive plain values, so they need
 * not handle the widgets themselves. The class adds no state of its own.
 */
#pragma once
// The product's dialogs: Qt's message boxes, input box and file dialogs with
// Greek button texts, and the searchable choice list.
#include "gui/dialog_service.h"

namespace pelora {

class QtDialogService : public DialogService {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void error(QWidget* parent, const QString& title, const QString& text) override;
    // True only for Yes; closing the box gives false.
    bool ask_yes_no(QWidget* parent, const QString& title, const QString& text) override;
    YesNoCancel ask_yes_no_cancel(QWidget* parent, const QString& title, const QString& text) override;
    // nullopt on cancel; an accepted empty text is still an answer.
    std::optional<QString> ask_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& initial, bool masked) override;
    // An empty string when the person cancels.
    QString open_file(QWidget* parent, const QString& title, const QString& directory,
                      const QStringList& filters) override;
    // default_suffix may be given with or without its leading dot.
    QString save_file(QWidget* parent, const QString& title, const QString& proposed_path,
                      const QStringList& filters, const QString& default_suffix) override;
    // parent may be null; the list is then not placed relative to a window.
    std::optional<std::string> ask_choice(QWidget* parent, const QString& title, const QString& message,
                                          const std::vector<PromptOption>& options) override;
    std::optional<EditedProfile> edit_profile(QWidget* parent, const QString& title,
                                              const CredentialProfile* profile,
                                              ProfileEditorTab tab) override;
    std::optional<DeclarationValues> ask_declaration(QWidget* parent) override;
    std::optional<AuthorizationValues> ask_authorization(QWidget* parent) override;
};

}  // namespace pelora
