#pragma once
// The main window: the layout, the start of a certification and the protocol
// with its worker thread (status lines, questions, result, failure), the kept
// browser session, the folder menu and the close of the program.
//
// Everything here runs on the GUI thread. The worker shares only the event
// queue, the questions it asks, its job and the old browser session it closes.
#include <QMainWindow>
#include <QPointer>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/browser_session.h"
#include "app/ui_prompt.h"
#include "automation/candidate_portal.h"
#include "automation/certification_job.h"
#include "automation/pelora_certification_job.h"
#include "eparavolo/eparavolo_job.h"
#include "gui/background_worker.h"
#include "gui/certification_events.h"
#include "gui/certification_run.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;

namespace pelora {

class BackupActions;
class ClipboardSupport;
class ContentScroller;
class DialogService;
class DocumentActions;
class EncryptedProfileDatabase;
class EParavoloControls;
class GridRows;
class ProfilePanel;

// What the window is given from outside: the product passes nothing and gets
// the real services; tests pass a scripted job, scripted dialogs and a recorder.
struct WindowServices {
    CertificationJobFactory job_factory;                             // default: the product's job
    std::shared_ptr<DialogService> dialogs;                          // default: QtDialogService
    std::function<void(const std::filesystem::path&)> open_path;     // default: the system's default action
    // For the product's job: default the service addresses of the settings file
    // and environment (load_service_settings), the product's limits, a visible browser.
    std::optional<CertificationRunSettings> run_settings;
    std::shared_ptr<const EncryptedProfileDatabase> profile_database;  // default: opened in the data folder
    EParavoloJobFactory eparavolo_job_factory;  // default: the product's fee workflow on run_settings
};

class PeloraHelperApp : public QMainWindow {
    Q_OBJECT
public:
    // Opens the profile database first: when it cannot be opened, the window
    // cannot be built and its error (LargeProfileDatabaseError) passes out.
    explicit PeloraHelperApp(WindowServices services = {}, QWidget* parent = nullptr);
    ~PeloraHelperApp() override;

    // --- certification and the worker protocol --------------------------------------
    void _start();
    void _process_events();
    void _handle_prompt(const std::shared_ptr<UiPrompt>& request);
    std::optional<std::string> _ask_choice(const UiPrompt& request);
    static std::string _friendly_error(const std::exception_ptr& failure);
    void _append_log(const QString& text);
    void _close_browser();
    // "Διακοπή": ends the certification and the fee run under way; their browsers stay open.
    void _stop_runs();
    void _update_start_button();

    // --- shell commands -----------------------------------------------------------------
    void _browser_selected();
    void _choose_pdf();
    bool _open_folder(const std::filesystem::path& folder, bool create);
    void _open_source_pdf_folder();
    void _open_verified_pdf_folder();
    void _open_generated_document_folder();
    void _maximize_initial_window();

    // --- state, for the window's panels and for tests ---------------------------------
    void set_status(const QString& text);
    // The status line and a log line.
    void report_failure(const QString& message);
    // The PDF field: the file a certification would take.
    void set_chosen_pdf(const QString& path);
    QString chosen_pdf() const;
    // Opens a file or folder with the desktop's default program; throws when that fails.
    void open_with_default_program(const std::filesystem::path& path) { open_path_(path); }
    // Whether the window is set to stay in front of other windows.
    bool stays_on_top() const;
    QString status_text() const;
    QString log_text() const;
    bool worker_running() const { return worker_ && worker_->running(); }
    const BrowserSessionPtr& driver() const { return driver_; }
    // The service addresses and limits that the window's runs (and other jobs) use.
    const CertificationRunSettings& run_settings() const { return run_settings_; }
    // The kept browser session handed to a new job (the close-browser button goes off) ...
    BrowserSessionPtr take_driver();
    // ... and a job's session kept when it ends (the button is on while there is one).
    void keep_driver(BrowserSessionPtr session);
    QComboBox* browser_combo() const { return browser_combo_; }
    EParavoloControls* eparavolo_controls() const { return eparavolo_; }
    const std::optional<std::filesystem::path>& last_verified_pdf() const { return last_verified_pdf_; }
    ProfilePanel* profile_panel() const { return profiles_; }
    BackupActions* backup_actions() const { return backups_; }
    DocumentActions* document_actions() const { return documents_; }
    ClipboardSupport* clipboard_support() const { return clipboard_; }
    DialogService& dialogs() const { return *dialogs_; }

    // The question channel handed to every worker: posts the question on the
    // window's queue and blocks until the GUI thread has answered it. Never call
    // it on the GUI thread. The callback keeps the queue alive by itself.
    PromptCallback prompt_callback() const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void build_header(QWidget* content, GridRows& rows);
    void build_pdf_rows(QWidget* content, GridRows& rows);
    void build_profile_rows(QWidget* content, GridRows& rows);
    void build_action_rows(QWidget* content, GridRows& rows);
    void build_status_rows(QWidget* content, GridRows& rows);
    void handle_event(CertificationEvent& event);
    void handle_complete(AutomationResult& result);
    void handle_failure(CertificationFailure& failure);
    PromptResponse ask(const UiPrompt& request);
    void set_stays_on_top(bool on_top);
    void restore_controls_after_job();
    void schedule_events();

    CertificationJobFactory job_factory_;
    CertificationRunSettings run_settings_;
    // The portal for the upload to the candidate; empty: runs end after the certification.
    CandidatePortalFactory candidate_portal_factory_;
    std::shared_ptr<DialogService> dialogs_;
    std::function<void(const std::filesystem::path&)> open_path_;

    std::shared_ptr<CertificationEventQueue> events_;
    std::optional<WorkerHandle> worker_;
    std::weak_ptr<CertificationJob> running_job_;  // owned by the worker
    std::shared_ptr<CertificationDelivery> delivery_ = std::make_shared<CertificationDelivery>();
    BrowserSessionPtr driver_;
    std::optional<std::filesystem::path> last_verified_pdf_;
    QString initial_browser_;

    EParavoloControls* eparavolo_ = nullptr;
    ProfilePanel* profiles_ = nullptr;
    DocumentActions* documents_ = nullptr;
    BackupActions* backups_ = nullptr;
    ClipboardSupport* clipboard_ = nullptr;
    ContentScroller* scroller_ = nullptr;
    QTimer* events_timer_ = nullptr;

    QScrollArea* scroll_area_ = nullptr;
    QLineEdit* pdf_field_ = nullptr;
    QComboBox* browser_combo_ = nullptr;
    QPushButton* start_button_ = nullptr;
    QPushButton* close_browser_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace pelora
