#pragma once
// The TAXISnet profile controls of the window: the fill-in switch, the profile
// search and selector with their buttons, the user name and password fields,
// the remember switch and "delete all". The encrypted profile store is not part
// of this build yet, so the panel holds no profiles: every look-up answers
// "no profile" and the selector offers only NO_PROFILE_LABEL.
#include <QObject>
#include <QString>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pelora {

class DialogService;
class GridRows;

inline constexpr const char* NO_PROFILE_LABEL = "Χωρίς αποθηκευμένο προφίλ";

// The credentials of a stored profile; the password is wiped when dropped.
struct StoredCredentials {
    std::string username;
    std::string password;
    StoredCredentials() = default;
    StoredCredentials(const StoredCredentials&) = delete;
    StoredCredentials& operator=(const StoredCredentials&) = delete;
    StoredCredentials(StoredCredentials&&) = default;
    StoredCredentials& operator=(StoredCredentials&&) = default;
    ~StoredCredentials();
};

class ProfilePanel : public QObject {
    Q_OBJECT
public:
    ProfilePanel(DialogService& dialogs, QWidget* window);

    // Rows 4 to 8 of the window: the switch, search, selector, user name and password.
    void build_rows(QWidget* content, GridRows& rows);
    // The controls that share the row of the backup buttons.
    QCheckBox* remember_check() const { return remember_check_; }
    QPushButton* delete_all_button() const { return delete_all_button_; }

    bool fill_credentials() const;
    bool remember_credentials() const;
    QString username_text() const;
    QString password_text() const;
    void clear_password();

    std::optional<std::string> selected_profile_id() const { return selected_profile_id_; }
    // The stored credentials of the selected profile, or nothing.
    std::optional<StoredCredentials> selected_profile_credentials();
    // Stores the credentials about to be used in the selected or a new profile;
    // false stops the start of a certification. Without a profile store there is
    // nothing to store them in, and the start goes on.
    bool _save_current_credentials_to_profile(const std::string& username, const std::string& password);

    void _load_saved_credentials();
    void _refresh_profile_controls(const std::optional<std::string>& select_profile_id);
    void _filter_profiles();
    void _toggle_credentials();

Q_SIGNALS:
    // After every refresh: whether filling in is on and whether a profile is selected.
    void profile_controls_changed(bool fill_on, bool profile_selected);

private:
    std::optional<StoredCredentials> _profile_by_id(const std::optional<std::string>& profile_id);

    DialogService& dialogs_;
    QWidget* window_;
    std::optional<std::string> selected_profile_id_;

    QCheckBox* fill_check_ = nullptr;
    QLineEdit* search_field_ = nullptr;
    QPushButton* clear_search_button_ = nullptr;
    QLabel* search_hint_ = nullptr;
    QComboBox* profile_combo_ = nullptr;
    QPushButton* new_button_ = nullptr;
    QPushButton* edit_button_ = nullptr;
    QPushButton* delete_button_ = nullptr;
    QLineEdit* username_field_ = nullptr;
    QLineEdit* password_field_ = nullptr;
    QCheckBox* remember_check_ = nullptr;
    QPushButton* delete_all_button_ = nullptr;
};

}  // namespace pelora
