#pragma once
// The TAXISnet profile controls of the window, on the encrypted profile
// database: the fill-in switch, the profile search and selector with their
// buttons, the user name and password fields, the remember switch and "delete
// all"; the actions New, Edit, Delete, Delete all and choosing a profile; the
// total line; the start-up copy from the older protected files; and the busy
// state of a backup job (BackupActions).
//
// While a backup job runs it may hold the database's write lock for longer
// than a writer waits, so no database write runs on the GUI thread then: Edit,
// Delete, New and Delete all are disabled, and a chosen default profile and
// credentials saved at a certification's start are held back. Only what the
// user changed is held (the user name and password, or a new profile), and
// each is checked against the database once the job has ended: a replacing
// import may have changed or removed the profile meanwhile.
#include <QObject>
#include <QString>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "eparavolo/eparavolo_profile.h"
#include "gui/credential_profile_dialog.h"
#include "gui/qt_text.h"
#include "profiles/credential_profile.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace pelora {

class DialogService;
class EncryptedProfileDatabase;
class GridRows;
class PeloraHelperApp;

class ProfilePanel : public QObject {
    Q_OBJECT
public:
    ProfilePanel(std::shared_ptr<const EncryptedProfileDatabase> database, DialogService& dialogs,
                 PeloraHelperApp& window);
    ~ProfilePanel() override;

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

    // --- the selected profile, for the certification, documents and e-fees ---------------
    std::optional<std::string> selected_profile_id() const { return selected_profile_id_; }
    // The stored selected profile, or nothing (a database failure is reported).
    std::optional<CredentialProfile> selected_profile();
    // The selected profile's person for an e-fee, as the profile holds it (no password).
    std::optional<EParavoloProfile> selected_person();
    // The stored profile with that id, or nothing; a database failure goes to
    // the status line and the log.
    std::optional<CredentialProfile> _profile_by_id(const std::optional<std::string>& profile_id);
    // Stores the credentials about to be used in the selected or a new profile;
    // false stops the start of a certification.
    bool _save_current_credentials_to_profile(const std::string& username, const SecretString& password);

    // --- the selector -------------------------------------------------------------------
    void _load_saved_credentials();
    // Whether a refresh rewrites the user name and password fields.
    enum class CredentialFields {
        keep_while_selected,  // only when the selection changes: typed input stays
        reload,               // from the selected profile (its stored values changed, a job ended)
    };
    void _refresh_profile_controls(const std::optional<std::string>& select_profile_id,
                                   CredentialFields fields = CredentialFields::keep_while_selected);
    void _filter_profiles();
    void _toggle_credentials();
    // After a certification or e-fee job: the controls as _toggle_credentials
    // sets them, and the fields show the selected profile's stored values again
    // (the job emptied the password field), or are emptied without a selection.
    void restore_after_job();
    void _profile_selected(const QString& display_text);
    void _update_profile_total();
    const std::vector<CredentialProfile>& credential_profiles() const { return credential_profiles_; }
    // Empties the search text without a refresh of its own (the caller refreshes).
    void clear_search_text();
    // Whether the selector does not show the search text's results yet: a
    // search of typed text runs off the GUI thread.
    bool search_pending() const { return typed_search_running_; }

    // --- actions ------------------------------------------------------------------------
    void _new_credential_profile();
    // Also called by the document dialogs when owner details are missing (on that tab).
    void _edit_credential_profile(ProfileEditorTab tab = ProfileEditorTab::sign_in);
    void _delete_selected_profile();
    void _delete_saved_credentials();

    // --- the database session -----------------------------------------------------------
    const EncryptedProfileDatabase& database() const { return *database_; }
    std::shared_ptr<const EncryptedProfileDatabase> shared_database() const { return database_; }
    bool database_busy() const { return database_busy_; }
    std::int64_t profile_total() const { return profile_total_; }
    QString profile_total_text() const;
    // While a backup job runs; at its end the writes kept back are made.
    void _set_database_busy(bool busy, const QString& status);
    // After an import: the search emptied and the recorded default selected,
    // with the stored values (the import may have replaced them).
    void show_imported(const std::optional<std::string>& default_profile_id);
    // Status line and log.
    void report(const QString& message);

protected:
    // The search field's keys.
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // After every refresh: whether filling in is on and whether a profile is selected.
    void profile_controls_changed(bool fill_on, bool profile_selected);
    // After every count of the stored profiles.
    void profile_total_changed(std::int64_t total);

private:
    // What the database answered for a search text: the results, then the
    // profile to select when they do not hold it; or the failure's text.
    struct SearchOutcome {
        std::vector<CredentialProfile> profiles;
        std::size_t searched = 0;  // how many of `profiles` the search itself returned
        // The profiles to list, best first, as positions in `profiles`: ranked
        // where the search ran, so that a typed search leaves the GUI thread
        // only the selector to fill.
        std::vector<std::size_t> ranked;
        std::optional<std::string> failure;
        SearchOutcome() = default;
        SearchOutcome(SearchOutcome&&) = default;
        SearchOutcome& operator=(SearchOutcome&&) = default;
        ~SearchOutcome() { wipe_passwords(profiles); }
    };
    static SearchOutcome search_database(const EncryptedProfileDatabase& database, const std::string& text,
                                         const std::optional<std::string>& select_profile_id);
    // Shows an outcome: the selector, the selection, the fields and the control states.
    void show_search_outcome(SearchOutcome outcome, const std::string& search_text,
                             std::optional<std::string> select_profile_id, CredentialFields fields);
    // Typing: one search at a time runs on a worker thread; the keys typed
    // meanwhile are searched together when it ends, and an answer for text
    // that has changed since, or that a refresh has overtaken, is dropped.
    void start_typed_search();
    // At start-up, on a worker thread: what the first typed search would
    // otherwise read first (EncryptedProfileDatabase::prepare_search).
    void prepare_typed_search();
    void typed_search_done(std::uint64_t generation, SearchOutcome outcome, const std::string& search_text);
    bool limit_reached();
    void show_limit_warning();
    // upsert and make it the default; false after showing the error under `title`.
    bool store_profile(const CredentialProfile& profile, bool make_default, const QString& title);
    // store_profile, and after a failure the editor (titled `title`) again on
    // what was typed, until it is saved (true) or the editor is cancelled.
    bool store_until_saved(CredentialProfile& profile, std::optional<EditedProfile>& values,
                           bool make_default, const QString& failure_title, const QString& title,
                           ProfileEditorTab tab);
    void set_control_states();
    void enable_credential_controls();
    void copy_protected_files_once();
    // The writes kept back while a backup job ran.
    void write_deferred_changes();

    std::shared_ptr<const EncryptedProfileDatabase> database_;
    DialogService& dialogs_;
    PeloraHelperApp& window_;

    std::vector<CredentialProfile> credential_profiles_;
    std::optional<std::string> selected_profile_id_;
    std::map<QString, std::string> profile_display_to_id_;
    bool database_busy_ = false;
    std::int64_t profile_total_ = 0;
    // Counts the refreshes and typed searches: a typed search's answer is shown
    // only while nothing newer has been started or shown.
    std::uint64_t search_generation_ = 0;
    bool typed_search_running_ = false;
    // Ready once prepare_typed_search's work has ended: a typed search waits
    // for it instead of reading the same again beside it.
    std::shared_future<void> search_prepared_;
    std::string shown_search_text_;  // the text whose results the selector shows
    // Kept while a backup job runs (see the top of this file).
    struct HeldCredentials {
        CredentialProfile profile;  // a new profile whole; of an existing one the id, label and credentials
        bool created = false;
    };
    std::vector<HeldCredentials> deferred_saves_;
    std::optional<std::optional<std::string>> deferred_default_;

    QCheckBox* fill_check_ = nullptr;
    QLineEdit* search_field_ = nullptr;
    QPushButton* clear_search_button_ = nullptr;
    QLabel* total_line_ = nullptr;
    QLabel* search_note_ = nullptr;  // the chosen profile is not among the results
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
