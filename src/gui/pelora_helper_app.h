#pragma once
// The main window: it builds the layout, owns the panels (certification, e-fee,
// profiles, documents, backups, clipboard) and holds what they share: the
// status line and the log, the chosen PDF and browser, the questions from the
// workers, the browser session kept after a job, and the rules by which the
// controls follow the two browser jobs. Panels talk to each other only through
// the window or its signals.
//
// Everything here runs on the GUI thread.
#include <QMainWindow>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/browser_session.h"
#include "app/ui_prompt.h"
#include "app/worker_callbacks.h"
#include "automation/certification_job.h"
#include "automation/pelora_certification_job.h"
#include "eparavolo/eparavolo_job.h"
#include "gui/window_memory.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;

namespace pelora {

class BackupActions;
class CertificationControls;
class ClipboardSupport;
class ContentScroller;
class DialogService;
class DocumentActions;
class EncryptedProfileDatabase;
class EParavoloControls;
class GridRows;
class KeptBrowsers;
class ProfilePanel;
class WorkerQuestions;
struct JobDelivery;

// What the window is given from outside: the product passes nothing and gets
// the real services; tests pass a scripted job, scripted dialogs and a recorder.
struct WindowServices {
    CertificationJobFactory job_factory;                          // default: the product's job
    std::shared_ptr<DialogService> dialogs;                       // default: QtDialogService
    std::function<void(const std::filesystem::path&)> open_path;  // default: the system's default action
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

    // --- the panels ------------------------------------------------------------------------
    CertificationControls* certification() const { return certification_; }
    EParavoloControls* eparavolo_controls() const { return eparavolo_; }
    ProfilePanel* profile_panel() const { return profiles_; }
    DocumentActions* document_actions() const { return documents_; }
    BackupActions* backup_actions() const { return backups_; }
    ClipboardSupport* clipboard_support() const { return clipboard_; }
    DialogService& dialogs() const { return *dialogs_; }

    // --- what the panels share --------------------------------------------------------------
    void set_status(const QString& text);
    QString status_text() const;
    // A line in the log, after "• ".
    void _append_log(const QString& text);
    QString log_text() const;
    // The status line and a log line.
    void report(const QString& text);
    // The PDF field: the file a certification would take.
    void set_chosen_pdf(const QString& path);
    QString chosen_pdf() const;
    // Opens a file or folder with the desktop's default program; throws when that fails.
    void open_with_default_program(const std::filesystem::path& path) { open_path_(path); }
    // The service addresses and limits that the window's runs (and other jobs) use.
    const CertificationRunSettings& run_settings() const { return run_settings_; }
    QComboBox* browser_combo() const { return browser_combo_; }
    // The browser list's choice for a run that starts now: normalised, written
    // back and stored as the default (a failure to store is logged).
    std::string browser_for_new_run();

    // --- questions from the workers -------------------------------------------------------------
    // The question channel handed to every worker: posts the question on the
    // certification queue and blocks until the GUI thread has answered it.
    // Never call it on the GUI thread.
    PromptCallback prompt_callback() const;
    void _handle_prompt(const std::shared_ptr<UiPrompt>& request);
    bool stays_on_top() const;

    // --- the two browser jobs and the kept browser session -------------------------------------
    // A job starts: the controls follow, and the kept session is handed to its worker.
    BrowserSessionPtr job_starting();
    // A job has ended, with its browser session (none when it never opened one).
    void job_ended(BrowserSessionPtr session);
    // The certification button, the e-fee button and the browser list follow the jobs.
    void _update_start_button();
    bool certification_running() const;
    // The kept browser session: the newest that a job left open.
    const BrowserSessionPtr& driver() const;
    void keep_driver(BrowserSessionPtr session);
    // "Κλείσιμο browser": the kept session is quit in the background.
    void _close_browser();
    // "Διακοπή": ends the certification and the fee run under way; their browsers stay open.
    void _stop_runs();
    // The jobs under way, named for the close question; empty when none runs.
    QStringList running_job_names() const;

    // --- shell commands -----------------------------------------------------------------------
    void _browser_selected();
    void _choose_pdf();
    void _maximize_initial_window();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_ui();
    void build_header(QWidget* content, GridRows& rows);
    void build_pdf_rows(QWidget* content, GridRows& rows);
    void build_profile_rows(QWidget* content, GridRows& rows);
    void build_action_rows(QWidget* content, GridRows& rows);
    void build_status_rows(QWidget* content, GridRows& rows);
    void connect_panels();
    void add_shortcuts();
    void remember_pdf_folder(const QString& pdf_path);
    // A job ended or asks: the taskbar entry flashes when the window is not active.
    void come_forward();
    static bool on_a_screen(const QRect& geometry);
    // Ends what the window still holds of the jobs: no result or question reaches it afterwards.
    void abandon_jobs();

    CertificationRunSettings run_settings_;
    std::shared_ptr<DialogService> dialogs_;
    std::function<void(const std::filesystem::path&)> open_path_;
    std::shared_ptr<JobDelivery> delivery_;
    std::unique_ptr<WorkerQuestions> questions_;
    std::unique_ptr<KeptBrowsers> kept_browsers_;
    QString initial_browser_;
    bool jobs_abandoned_ = false;
    WindowMemory memory_;

    CertificationControls* certification_ = nullptr;
    EParavoloControls* eparavolo_ = nullptr;
    ProfilePanel* profiles_ = nullptr;
    DocumentActions* documents_ = nullptr;
    BackupActions* backups_ = nullptr;
    ClipboardSupport* clipboard_ = nullptr;
    ContentScroller* scroller_ = nullptr;

    QScrollArea* scroll_area_ = nullptr;
    QLineEdit* pdf_field_ = nullptr;
    QComboBox* browser_combo_ = nullptr;
    QPushButton* close_browser_button_ = nullptr;
    QPushButton* stop_button_ = nullptr;
    QLabel* status_label_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
};

}  // namespace pelora
