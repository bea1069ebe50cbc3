#pragma once
// Dialogs for window tests: every dialog is recorded, and questions are answered
// from a script given in advance (the first queued answer of the right kind;
// without one, the question is cancelled or answered "no").
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/dialog_service.h"

namespace pelora::test {

struct ShownDialog {
    QString kind;  // "information", "warning", "error", "yes_no", "yes_no_cancel", "text", "open_file",
                   // "save_file", "choice"
    QString title;
    QString text;
    QString extra;  // initial text, start folder or filters, depending on the kind
    std::vector<PromptOption> options;
};

class ScriptedDialogs : public DialogService {
public:
    // The answer to a text question: the text, or cancelled.
    struct Text {
        bool given = false;
        QString text;
    };
    static Text typed(const QString& text) { return {true, text}; }
    static Text cancelled_text() { return {}; }

    // What the user types into the profile editor before pressing OK: fields
    // left out keep what the editor shows. The real editor runs its checks; a
    // refused form leaves it open for the next form, and without one it is cancelled.
    struct ProfileForm {
        std::optional<QString> label;
        std::optional<QString> username;
        std::optional<QString> password;
        std::vector<std::pair<std::string, QString>> owner;
    };

    // What the user types into a document dialog before pressing its confirm
    // button. The real dialog runs its checks; a refused form leaves it open
    // for the next form, and without one it is cancelled. An authorization form
    // adds persons until it has as many as listed.
    struct DeclarationForm {
        QString recipient;
        QString statement;
    };
    struct AuthorizationForm {
        std::vector<AuthorizedPerson> persons;
        QString text;
    };

    using Answer = std::variant<bool, YesNoCancel, Text, QString, std::optional<std::string>, ProfileForm,
                                DeclarationForm, AuthorizationForm>;

    std::vector<ShownDialog> shown;
    std::deque<Answer> answers;
    // Called as each dialog is shown, before it is answered.
    std::function<void(const ShownDialog&)> on_shown;

    void information(QWidget*, const QString& title, const QString& text) override {
        record({"information", title, text, {}, {}});
    }
    void warning(QWidget*, const QString& title, const QString& text) override {
        record({"warning", title, text, {}, {}});
    }
    void error(QWidget*, const QString& title, const QString& text) override {
        record({"error", title, text, {}, {}});
    }
    bool ask_yes_no(QWidget*, const QString& title, const QString& text) override {
        record({"yes_no", title, text, {}, {}});
        return take<bool>(false);
    }
    YesNoCancel ask_yes_no_cancel(QWidget*, const QString& title, const QString& text) override {
        record({"yes_no_cancel", title, text, {}, {}});
        return take<YesNoCancel>(YesNoCancel::cancel);
    }
    std::optional<QString> ask_text(QWidget*, const QString& title, const QString& label,
                                    const QString& initial, bool) override {
        record({"text", title, label, initial, {}});
        const Text answer = take<Text>(Text{});
        if (!answer.given) return std::nullopt;
        return answer.text;
    }
    QString open_file(QWidget*, const QString& title, const QString& directory,
                      const QStringList& filters) override {
        record({"open_file", title, filters.join(QStringLiteral(";;")), directory, {}});
        return take<QString>(QString());
    }
    QString save_file(QWidget*, const QString& title, const QString& proposed, const QStringList& filters,
                      const QString&) override {
        record({"save_file", title, filters.join(QStringLiteral(";;")), proposed, {}});
        return take<QString>(QString());
    }
// GCC 12 takes the empty optional<string> in the answer variant for uninitialised
// (a false positive) in some test programs.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    std::optional<std::string> ask_choice(QWidget*, const QString& title, const QString& message,
                                          const std::vector<PromptOption>& options) override {
        record({"choice", title, message, {}, options});
        return take<std::optional<std::string>>(std::nullopt);
    }
#pragma GCC diagnostic pop

    // `extra` is "owner_details" when the editor opens on the owner's details.
    std::optional<EditedProfile> edit_profile(QWidget*, const QString& title,
                                              const CredentialProfile* profile,
                                              ProfileEditorTab tab) override {
        record({"profile_editor",
                title,
                profile != nullptr ? QString::fromStdString(profile->label) : QString(),
                tab == ProfileEditorTab::owner_details ? QStringLiteral("owner_details") : QString(),
                {}});
        CredentialProfileDialog editor(nullptr, title, profile, *this, tab);
        while (has<ProfileForm>()) {
            const ProfileForm form = take<ProfileForm>({});
            if (form.label) editor.label_field()->setText(*form.label);
            if (form.username) editor.username_field()->setText(*form.username);
            if (form.password) editor.password_field()->setText(*form.password);
            for (const auto& [name, value] : form.owner) editor.owner_field(name)->setText(value);
            editor.try_accept();
            if (editor.result() == QDialog::Accepted) return editor.take_result();
        }
        return std::nullopt;
    }

    std::optional<DeclarationValues> ask_declaration(QWidget*) override {
        record({"declaration_dialog", QStringLiteral("Νέα Υπεύθυνη Δήλωση"), {}, {}, {}});
        DeclarationDialog dialog(nullptr, *this);
        while (has<DeclarationForm>()) {
            const DeclarationForm form = take<DeclarationForm>({});
            dialog.recipient_field()->setText(form.recipient);
            dialog.statement_field()->setPlainText(form.statement);
            dialog.try_accept();
            if (dialog.result() == QDialog::Accepted) return dialog.values();
        }
        return std::nullopt;
    }

    std::optional<AuthorizationValues> ask_authorization(QWidget*) override {
        record({"authorization_dialog", QStringLiteral("Νέα Εξουσιοδότηση"), {}, {}, {}});
        AuthorizationDialog dialog(nullptr, *this);
        while (has<AuthorizationForm>()) {
            const AuthorizationForm form = take<AuthorizationForm>({});
            while (dialog.person_count() < static_cast<int>(form.persons.size()))
                dialog._add_authorized_person();
            for (std::size_t p = 0; p < form.persons.size(); ++p) {
                for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i)
                    dialog.person_field(static_cast<int>(p), AUTHORIZED_FIELD_SPECS[i].name)
                        ->setText(form.persons[p][i]);
            }
            dialog.text_field()->setPlainText(form.text);
            dialog.try_accept();
            if (dialog.result() == QDialog::Accepted) return dialog.values();
        }
        return std::nullopt;
    }

    const ShownDialog* last(const QString& kind) const {
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->kind == kind) return &*it;
        }
        return nullptr;
    }

private:
    void record(ShownDialog dialog) {
        shown.push_back(std::move(dialog));
        if (on_shown) on_shown(shown.back());
    }

    template <class T>
    bool has() const {
        for (const auto& answer : answers)
            if (std::holds_alternative<T>(answer)) return true;
        return false;
    }

    // One return of one object: GCC 12 warned of an uninitialised optional<string>
    // (a false positive) when the answer was a second local.
    template <class T>
    T take(T answer) {
        for (auto it = answers.begin(); it != answers.end(); ++it) {
            if (std::holds_alternative<T>(*it)) {
                answer = std::get<T>(std::move(*it));
                answers.erase(it);
                break;
            }
        }
        return answer;
    }
};

}  // namespace pelora::test
