/*
 * Builds the main window and coordinates its panels, the log, the stored preferences and the
 * browser sessions that jobs leave open. The constructor prepares services and panels, then builds
 * the widgets, and only afterwards writes to the log and attaches shortcuts and the drop target. A
 * job receives the newest kept session through job_starting and gives its session back through
 * job_ended; both finish with _update_start_button, which works out the controls from the state of
 * the panels. Closing runs through closeEvent into abandon_jobs, which the destructor calls too.
 */
#include "gui/pelora_helper_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include "app/browser_preferences.h"
#include "app/file_fault.h"
#include "app/paths.h"
#include "app/product_config.h"
#include "app/program_folders.h"
#include "app/service_settings.h"
#include "automation/certified_pdf_filing.h"
#include "driving_school/driving_school_portal.h"
#include "eparavolo/eparavolo_workflow.h"
#include "gui/backup_actions.h"
#include "gui/browser_list.h"
#include "gui/certification_controls.h"
#include "gui/clipboard_support.h"
#include "gui/damaged_files.h"
#include "gui/dialog_service.h"
#include "gui/document_actions.h"
#include "gui/eparavolo_completion_dialog.h"
#include "gui/eparavolo_controls.h"
#include "gui/greek_standard_texts.h"
#include "gui/job_worker.h"
#include "gui/kept_browsers.h"
#include "gui/keyboard_support.h"
#include "gui/pdf_drop.h"
#include "gui/profile_panel.h"
#include "gui/qt_dialog_service.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"
#include "gui/shutdown_signals.h"
#include "gui/window_memory.h"
#include "gui/worker_questions.h"
#include "platform/shell/shell_open.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace fs = std::filesystem;

PeloraHelperApp::PeloraHelperApp(WindowServices services, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(services.dialogs ? std::move(services.dialogs) : std::make_shared<QtDialogService>()),
      open_path_(services.open_path ? std::move(services.open_path) : open_with_default_application),
      delivery_(std::make_shared<JobDelivery>()),
      kept_browsers_(std::make_unique<KeptBrowsers>()) {
    install_greek_standard_texts();
    // The profile database before anything else: without it there is no window.
    QStringList start_log;
    // Messages from here on are collected in start_log and settings_log, because log_ is still
    // null until the widgets are built; they are written out further down.
    auto profile_database = services.profile_database
                                ? std::move(services.profile_database)
                                : open_profile_store(PROFILE_DATABASE_PATH(), *dialogs_, start_log);
    start_log << set_aside_damaged_settings();
    std::vector<std::string> settings_log;
    // Settings handed in replace the stored ones completely: load_service_settings is then not
    // called and settings_log stays empty.
    if (services.run_settings) {
        run_settings_ = *services.run_settings;
    } else {
        ServiceSettings settings = load_service_settings();
        run_settings_.endpoints = settings.endpoints;
        settings_log = std::move(settings.log_lines);
    }
    CertificationJobFactory job_factory = std::move(services.job_factory);
    if (!job_factory) {
        // This factory captures the window and reads run_settings_ each time a certification job
        // is made. The fee factory below is instead given its parts of run_settings_ once, here,
        // so run_settings_ must be filled before either is set up.
        job_factory = [this](CertificationRequest request) {
            return make_certification_job(std::move(request), run_settings_,
                                          [] { return std::make_unique<DrivingSchoolPortal>(); });
        };
    }
    EParavoloJobFactory eparavolo_job_factory =
        services.eparavolo_job_factory
            ? std::move(services.eparavolo_job_factory)
            : eparavolo_workflow_factory(run_settings_.endpoints, run_settings_.timeouts,
                                         run_settings_.launch_settings);

    // The profile panel comes first because the certification and document panels take a reference
    // to it. The window is passed to the panels while still under construction, before its widgets
    // exist.
    profiles_ = new ProfilePanel(profile_database, *dialogs_, *this);
    certification_ = new CertificationControls(*this, *profiles_, std::move(job_factory), delivery_);
    eparavolo_ = new EParavoloControls(
        *this, std::move(eparavolo_job_factory), [this] { return profiles_->selected_person(); }, delivery_);
    documents_ = new DocumentActions(*profiles_, *dialogs_, *this);
    backups_ = new BackupActions(profile_database, *dialogs_, *this);
    // The fee completion question is answered by the fee panel, so eparavolo_ must be set before
    // any question can arrive.
    questions_ = std::make_unique<WorkerQuestions>(*this, *dialogs_, [this](const UiPrompt& request) {
        return eparavolo_->_ask_eparavolo_completion(request);
    });

    setWindowTitle(q(window_title()));
    setMinimumSize(640, 480);
    initial_browser_ = initial_browser_choice();

    _build_ui();
    connect_panels();
    // Without a window manager that maximises, the window keeps this size.
    resize(1100, 680);
    memory_ = load_window_memory();
    // A remembered position is used only if some part of it lies on a present screen. Otherwise,
    // for instance after a second monitor was unplugged, the size set above stays.
    if (memory_.geometry && on_a_screen(*memory_.geometry)) setGeometry(*memory_.geometry);
    // The zero timer maximises only once the event loop runs, after this constructor has returned.
    // The normal geometry is set before that, so the window has a size to go back to when it is
    // restored.
    if (memory_.maximized) QTimer::singleShot(0, this, [this] { _maximize_initial_window(); });

    for (const QString& line : start_log) _append_log(line);
    profiles_->_load_saved_credentials();
    for (const std::string& line : settings_log) _append_log(q(line));
    // Certified PDFs that an earlier run could not file are filed now, before any run starts.
    for (const std::string& line : file_certified_pdfs_left_behind(DOWNLOAD_DIRECTORY()))
        _append_log(q(line));

    clipboard_ = new ClipboardSupport(this);
    new ButtonKeys(this);
    add_shortcuts();
    // Created after the widgets, since it watches only those that exist at this moment. The window
    // is its parent and deletes it, so the captured pointer does not outlive the window.
    new PdfDropTarget(this, [this](const QString& path) {
        set_chosen_pdf(path);
        remember_pdf_folder(path);
        report(QStringLiteral("Επιλέχθηκε το PDF: %1").arg(path));
    });
}

PeloraHelperApp::~PeloraHelperApp() {
    // Also when the window goes without being closed: no worker may wait for an answer from it.
    abandon_jobs();
}

// Wires the panels to each other and to the window. All of them must exist by now, as must the
// widgets that _update_start_button touches when a profile signal arrives.
void PeloraHelperApp::connect_panels() {
    connect(profiles_, &ProfilePanel::profile_controls_changed, this, [this] { _update_start_button(); });
    connect(profiles_, &ProfilePanel::profile_total_changed, backups_, &BackupActions::set_profile_total);
    connect(backups_, &BackupActions::busy_changed, profiles_, &ProfilePanel::_set_database_busy);
    connect(backups_, &BackupActions::imported, profiles_, &ProfilePanel::show_imported);
    connect(documents_, &DocumentActions::certification_requested, certification_,
            &CertificationControls::_start);
}

// Adding the flag to the present state keeps other state bits, such as full screen, as they are.
void PeloraHelperApp::_maximize_initial_window() { setWindowState(windowState() | Qt::WindowMaximized); }

// --- what the panels share ---------------------------------------------------------------

void PeloraHelperApp::set_status(const QString& text) { status_label_->setText(text); }
QString PeloraHelperApp::status_text() const { return status_label_->text(); }
void PeloraHelperApp::set_chosen_pdf(const QString& path) { pdf_field_->setText(path); }
QString PeloraHelperApp::chosen_pdf() const { return pdf_field_->text(); }
QString PeloraHelperApp::log_text() const { return log_->toPlainText(); }

void PeloraHelperApp::report(const QString& text) {
    set_status(text);
    _append_log(text);
}

void PeloraHelperApp::_append_log(const QString& text) {
    log_->appendPlainText(QStringLiteral("• ") + text);
    // appendPlainText follows the end only when the view is already there. Setting the bar to its
    // maximum shows the new line even after the user has scrolled up.
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

namespace {

const QString PREFERENCE_NOT_SAVED = QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: ");

// Why the preference file was not written, in Greek where the disk said why,
// and with the system's code for the log.
QString preference_failure_text(const std::exception& failure, bool with_code) {
    const auto fault = describe_file_fault(failure, BROWSER_PREFERENCES_PATH());
    // Without a recognised file fault, the exception's own text is used and with_code makes no
    // difference.
    if (!fault) return QString::fromUtf8(failure.what());
    return q(with_code ? with_system_code(fault->message, fault->system_code) : fault->message);
}

}  // namespace

std::string PeloraHelperApp::browser_for_new_run() {
    const std::string browser_name = normalize_browser_name(browser_combo_->currentText().toStdString());
    browser_combo_->setCurrentText(q(browser_name));
    // A failure here does not hold up the run: the name is still returned, and only the log
    // mentions the problem, not the status line.
    try {
        save_default_browser(browser_name);
    } catch (const std::exception& failure) {
        _append_log(PREFERENCE_NOT_SAVED + preference_failure_text(failure, true));
    }
    return browser_name;
}

// --- questions from the workers ----------------------------------------------------------

PromptCallback PeloraHelperApp::prompt_callback() const { return certification_->prompt_callback(); }
void PeloraHelperApp::_handle_prompt(const std::shared_ptr<UiPrompt>& request) {
    if (!isActiveWindow()) QApplication::alert(this);
    questions_->_handle_prompt(request);
}
bool PeloraHelperApp::stays_on_top() const { return questions_->stays_on_top(); }

// --- the two browser jobs and the kept browser session -----------------------------------

bool PeloraHelperApp::certification_running() const { return certification_->running(); }

void PeloraHelperApp::_update_start_button() {
    // The pointers used below start out null, so an update that comes before the start button
    // exists must do nothing.
    if (certification_->start_button() == nullptr) return;
    const bool certifying = certification_->running();
    const bool issuing = eparavolo_->running();
    const bool fill_on = profiles_->fill_credentials();
    const bool selected = profiles_->selected_profile_id().has_value();
    // Either job locks the start button and the browser list. With only a fee run under way, both
    // are off, closing the browser is off and stopping is on, while the document buttons still
    // follow the profile fields, since only a certification blocks those.
    certification_->start_button()->setEnabled(!certifying && !issuing);
    browser_combo_->setEnabled(!certifying && !issuing);
    close_browser_button_->setEnabled(driver() != nullptr && !certifying && !issuing);
    stop_button_->setEnabled(certifying || issuing);
    // A document would be offered for certification at once: not while one runs.
    documents_->update_buttons(fill_on && !certifying, selected);
    eparavolo_->_update_eparavolo_button(fill_on, selected);
}

BrowserSessionPtr PeloraHelperApp::job_starting() {
    // The session is taken before the update, so the close button is judged by what remains. The
    // update asks the panels whether they run, so the calling panel must already count as running
    // for the controls to lock.
    BrowserSessionPtr session = kept_browsers_->take_newest();
    _update_start_button();
    return session;
}

void PeloraHelperApp::job_ended(BrowserSessionPtr session) {
    come_forward();
    // The session is kept before the update below, which enables the close button only if driver()
    // finds one. The panel that calls this must already report that it no longer runs, or the
    // start button stays off.
    kept_browsers_->keep(std::move(session));
    // The fields show the selected profile's stored values again (the job emptied the password).
    profiles_->restore_after_job();
    _update_start_button();
}

const BrowserSessionPtr& PeloraHelperApp::driver() const { return kept_browsers_->newest(); }

void PeloraHelperApp::keep_driver(BrowserSessionPtr session) {
    kept_browsers_->keep(std::move(session));
    _update_start_button();
}

void PeloraHelperApp::_stop_runs() {
    certification_->request_stop();
    eparavolo_->request_stop();
    // Switched off at once so that a second press is not possible while the runs wind down. The
    // next _update_start_button sets it again from the running state.
    stop_button_->setEnabled(false);
    set_status(QStringLiteral("Διακοπή της διαδικασίας…"));
}

void PeloraHelperApp::_close_browser() {
    kept_browsers_->close_newest();
    close_browser_button_->setEnabled(false);
}

// An empty name from the backup panel means that no backup job runs. With both browser jobs under
// way the list holds two names, which closeEvent joins with a comma.
QStringList PeloraHelperApp::running_job_names() const {
    QStringList names;
    if (certification_->running()) names << QStringLiteral("ψηφιακή βεβαίωση");
    if (eparavolo_->running()) names << QStringLiteral("έκδοση e-Παραβόλου");
    if (const QString backup = backups_->running_job_name(); !backup.isEmpty()) names << backup;
    return names;
}

void PeloraHelperApp::abandon_jobs() {
    // closeEvent and the destructor both come here, so the flag makes the second call do nothing.
    // Delivery is closed first, so that results arriving while the panels are being abandoned no
    // longer reach the window; the kept browsers go last.
    if (jobs_abandoned_) return;
    jobs_abandoned_ = true;
    delivery_->close_window();
    certification_->abandon();
    eparavolo_->abandon();
    backups_->abandon();
    kept_browsers_->close_all();
}

void PeloraHelperApp::closeEvent(QCloseEvent* event) {
    // The question is asked only while jobs run, and not when they are already abandoned or a
    // shutdown was requested. It comes before anything is saved or ended, so a refusal leaves the
    // window and its jobs untouched.
    if (const QStringList jobs = running_job_names();
        !jobs.isEmpty() && !jobs_abandoned_ && !shutdown_requested()) {
        const bool close_anyway = dialogs_->ask_yes_no(
            this, QStringLiteral("Κλείσιμο εφαρμογής"),
            QStringLiteral(
                "Μια εργασία βρίσκεται σε εξέλιξη (%1). Αν κλείσετε τώρα, ό,τι δεν έχει ολοκληρωθεί θα "
                "χαθεί. Να κλείσει η εφαρμογή;")
                .arg(jobs.join(QStringLiteral(", "))));
        if (!close_anyway) {
            event->ignore();
            return;
        }
    }
    // A preference that cannot be stored must not keep the window from closing, so every exception
    // is swallowed here.
    try {
        save_default_browser(browser_combo_->currentText().toStdString());
    } catch (...) {
    }
    memory_.maximized = isMaximized();
    // While maximised or full screen, the normal geometry is stored instead of the screen-filling
    // one. A window of 1100 by 680 that was then maximised is remembered with that size plus the
    // maximised flag.
    memory_.geometry = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
    save_window_memory(memory_);
    // The kept browsers are quit and a run still under way is not waited for:
    // its results would have nowhere to go.
    abandon_jobs();
    event->accept();
}

// --- shell commands ------------------------------------------------------------------------

void PeloraHelperApp::_browser_selected() {
    const std::string browser_name = normalize_browser_name(browser_combo_->currentText().toStdString());
    browser_combo_->setCurrentText(q(browser_name));
    try {
        save_default_browser(browser_name);
    } catch (const std::exception& failure) {
        set_status(PREFERENCE_NOT_SAVED + preference_failure_text(failure, false));
        _append_log(PREFERENCE_NOT_SAVED + preference_failure_text(failure, true));
        // Leaving here keeps the failure in the status line, which the success message below would
        // otherwise overwrite. The status gets the plain reason, the log also the system's code.
        return;
    }
    set_status(QStringLiteral("Ο %1 αποθηκεύτηκε ως προεπιλεγμένος browser.").arg(q(browser_name)));
    _append_log(QStringLiteral("Προεπιλεγμένος browser: %1.").arg(q(browser_name)));
}

void PeloraHelperApp::_choose_pdf() {
    // Where the last PDF was chosen; in practice mode, before any, the practice
    // folder rather than the dialog's own start among the person's files.
    QString start = memory_.pdf_folder;
    if (start.isEmpty() && program_folders_installed()) start = qstring_from_path(documents_directory());
    const QString path =
        dialogs_->open_file(this, QStringLiteral("Επιλέξτε το PDF για βεβαίωση"), start,
                            {QStringLiteral("Αρχεία PDF (*.pdf)"), QStringLiteral("Όλα τα αρχεία (*)")});
    // A cancelled dialog gives an empty path; the field and the remembered folder then stay as
    // they were.
    if (path.isEmpty()) return;
    pdf_field_->setText(path);
    remember_pdf_folder(path);
}

void PeloraHelperApp::remember_pdf_folder(const QString& pdf_path) {
    // For /home/user/form.pdf this stores /home/user. The whole of memory_ is written at once, but
    // its geometry and maximised flag are still those loaded at the start, because only closeEvent
    // refreshes them.
    memory_.pdf_folder = QFileInfo(pdf_path).absolutePath();
    save_window_memory(memory_);
}

void PeloraHelperApp::add_shortcuts() {
    connect(new QShortcut(QKeySequence::Open, this), &QShortcut::activated, this, [this] { _choose_pdf(); });
    connect(new QShortcut(QKeySequence::Find, this), &QShortcut::activated, this, [this] {
        // The field is looked up by object name at each key press, so renaming it would silently
        // disable the shortcut. A missing or disabled field makes the key do nothing.
        auto* search = findChild<QLineEdit*>(QStringLiteral("profile_search_field"));
        if (search == nullptr || !search->isEnabled()) return;
        search->setFocus(Qt::ShortcutFocusReason);
        search->selectAll();
    });
}

void PeloraHelperApp::come_forward() {
    // The taskbar entry flashes while the user works elsewhere; the box that
    // follows then shows in front when the window is brought up.
    if (!isActiveWindow()) QApplication::alert(this);
    // Only the minimised flag is cleared, so a window that was maximised before comes back
    // maximised.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    raise();
}

bool PeloraHelperApp::on_a_screen(const QRect& geometry) {
    for (const QScreen* screen : QGuiApplication::screens()) {
        // Any overlap is enough. On a single screen of 1920 by 1080 at the origin, a window whose
        // left edge is at 1900 still counts, with 20 columns showing; one starting at 2000 does
        // not.
        if (screen->availableGeometry().intersects(geometry)) return true;
    }
    return false;
}

}  // namespace pelora
