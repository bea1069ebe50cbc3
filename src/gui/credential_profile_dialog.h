#pragma once
// CredentialProfileDialog: the profile editor. Tab "Σύνδεση Taxisnet" holds the
// label, the TAXISnet user name and password; tab "Στοιχεία για έγγραφα" the
// owner's 14 details. OK runs the checks in order; the first that fails shows
// its error and the editor stays open.
#include <QDialog>
#include <QString>
#include <array>
#include <optional>
#include <string>

#include "profiles/credential_profile.h"

class QLineEdit;
class QTabWidget;

namespace pelora {

class DialogService;

// What the editor hands back: the four values. The password is wiped when dropped.
struct EditedProfile {
    std::string label;
    std::string username;
    SecretString password;
    ProfileOwnerDetails owner;

    EditedProfile() = default;
    EditedProfile(const EditedProfile&) = delete;
    EditedProfile& operator=(const EditedProfile&) = delete;
    EditedProfile(EditedProfile&& other) noexcept = default;
    EditedProfile& operator=(EditedProfile&& other) noexcept = default;
    ~EditedProfile();
};

// Whether a date of birth is day/month/year (1–2, 1–2 and 4 digits) of a real date.
bool is_valid_birth_date(const std::string& text);

// The tab the editor opens on: the sign-in (the label has the focus), or the
// owner's details when they were missing for a document (the first blank required field has it).
enum class ProfileEditorTab { sign_in, owner_details };

class CredentialProfileDialog : public QDialog {
    Q_OBJECT
public:
    // With a profile it edits that profile (password left empty keeps the
    // stored one); without one it creates a new profile. Error dialogs go
    // through `dialogs`.
    CredentialProfileDialog(QWidget* parent, const QString& title, const CredentialProfile* profile,
                            DialogService& dialogs, ProfileEditorTab tab = ProfileEditorTab::sign_in);
    ~CredentialProfileDialog() override;

    QLineEdit* label_field() const { return label_field_; }
    QLineEdit* username_field() const { return username_field_; }
    QLineEdit* password_field() const { return password_field_; }
    // The owner field named as in OWNER_FIELD_SPECS, or nullptr.
    QLineEdit* owner_field(std::string_view name) const;

    // The OK button: runs the checks and accepts when they pass.
    void try_accept();
    // The values once accepted; nothing before, or when cancelled.
    std::optional<EditedProfile> take_result();

private:
    void show_owner_details();

    DialogService& dialogs_;
    QTabWidget* tabs_ = nullptr;
    std::optional<SecretString> existing_password_;
    std::optional<EditedProfile> result_;
    QLineEdit* label_field_ = nullptr;
    QLineEdit* username_field_ = nullptr;
    QLineEdit* password_field_ = nullptr;
    std::array<QLineEdit*, OWNER_FIELD_SPECS.size()> owner_fields_{};
};

}  // namespace pelora
