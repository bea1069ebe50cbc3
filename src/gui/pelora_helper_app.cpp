#include "gui/pelora_helper_app.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <set>
#include <system_error>

#include "app/browser_preferences.h"
#include "app/errors.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/pdf_validation.h"
#include "app/polling_wait.h"
#include "app/product_config.h"
#include "app/service_settings.h"
#include "app/text.h"
#include "driving_school/driving_school_portal.h"
#include "eparavolo/eparavolo_workflow.h"
#include "gui/qt_paths.h"
#include "platform/webdriver/webdriver_errors.h"
#include "gui/backup_actions.h"
#include "gui/clipboard_support.h"
#include "gui/colored_button.h"
#include "gui/content_scroller.h"
#include "gui/dialog_service.h"
#include "gui/document_actions.h"
#include "gui/eparavolo_controls.h"
#include "gui/event_drain.h"
#include "gui/field_labels.h"
#include "gui/flow_layout.h"
#include "gui/greek_standard_texts.h"
#include "gui/grid_rows.h"
#include "gui/keyboard_support.h"
#include "gui/profile_panel.h"
#include "gui/prompt_channel.h"
#include "gui/qt_dialog_service.h"
#include "gui/verified_pdf_search.h"
#include "platform/secure_memory.h"
#include "platform/shell/shell_open.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr int EVENT_INTERVAL_MS = 100;
const QString GREY_NOTE_STYLE = QStringLiteral("color: #4b5563;");

QString q(const std::string& text) { return QString::fromStdString(text); }

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// A label wrapped at `width` pixels, kept at the left of a wider row. (An aligned
// grid cell would not give a wrapped label the height of its lines.)
QHBoxLayout* wrapped_at(QLabel* label, int width) {
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(label, 1);
    row->addStretch(0);
    return row;
}

}  // namespace

PeloraHelperApp::PeloraHelperApp(WindowServices services, QWidget* parent)
    : QMainWindow(parent),
      job_factory_(std::move(services.job_factory)),
      dialogs_(services.dialogs ? std::move(services.dialogs) : std::make_shared<QtDialogService>()),
      open_path_(services.open_path ? std::move(services.open_path) : open_with_default_application),
      events_(std::make_shared<CertificationEventQueue>()) {
    // The profile database before anything else: without it there is no window.
    auto profile_database = services.profile_database
                                ? std::move(services.profile_database)
                                : std::make_shared<const EncryptedProfileDatabase>(PROFILE_DATABASE_PATH());
    install_greek_standard_texts();
    std::vector<std::string> settings_log;
    if (services.run_settings) {
        run_settings_ = *services.run_settings;
    } else {
        ServiceSettings settings = load_service_settings();
        run_settings_.endpoints = settings.endpoints;
        settings_log = std::move(settings.log_lines);
    }
    candidate_portal_factory_ = [] { return std::make_unique<DrivingSchoolPortal>(); };
    if (!job_factory_) {
        job_factory_ = [this](CertificationRequest request) {
            return make_certification_job(std::move(request), run_settings_, candidate_portal_factory_);
        };
    }

    // The e-Paravolo controls first; then the profile controls.
    eparavolo_ = new EParavoloControls(*this,
                                       services.eparavolo_job_factory
                                           ? std::move(services.eparavolo_job_factory)
                                           : eparavolo_workflow_factory(run_settings_.endpoints, run_settings_.timeouts,
                                                                        run_settings_.launch_settings),
                                       open_path_);
    profiles_ = new ProfilePanel(std::move(profile_database), *dialogs_, *this);
    documents_ = new DocumentActions(*profiles_, *dialogs_, *this);
    backups_ = new BackupActions(*profiles_, *dialogs_, *this);

    setWindowTitle(q(window_title()));
    setMinimumSize(640, 480);

    initial_browser_ = q(load_default_browser());
    last_verified_pdf_ = _latest_verified_pdf();

    _build_ui();
    // Without a window manager that maximises, the window keeps this size.
    resize(1100, 680);
    QTimer::singleShot(0, this, [this] { _maximize_initial_window(); });

    profiles_->_load_saved_credentials();
    for (const std::string& line : settings_log) _append_log(q(line));

    events_timer_ = new QTimer(this);
    events_timer_->setSingleShot(true);
    connect(events_timer_, &QTimer::timeout, this, [this] { _process_events(); });
    schedule_events();

    clipboard_ = new ClipboardSupport(this);
    new ButtonKeys(this);
}

PeloraHelperApp::~PeloraHelperApp() {
    // Also when the window goes without being closed: no worker may wait for an answer from it.
    abandon_certification(*events_, *delivery_, running_job_);
}

// --- layout ------------------------------------------------------------------------------

void PeloraHelperApp::_build_ui() {
    scroll_area_ = new QScrollArea(this);
    scroll_area_->setObjectName(QStringLiteral("content_scroll_area"));
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: the keyboard goes straight to the fields.
    scroll_area_->setFocusPolicy(Qt::NoFocus);
    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget(scroll_area_);
    content->setObjectName(QStringLiteral("content_frame"));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(0);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(0);
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    // The frame is only as tall as its rows: a taller window leaves space below the log.
    outer->addStretch(1);

    GridRows rows(grid);
    build_header(content, rows);
    build_pdf_rows(content, rows);
    build_profile_rows(content, rows);
    build_action_rows(content, rows);
    build_status_rows(content, rows);

    // The wide rows wrap on a narrow window; below the rows' least width it scrolls sideways.
    scroll_area_->setWidget(content);
    setCentralWidget(scroll_area_);
    scroller_ = new ContentScroller(scroll_area_);
    order_tabs_as_laid_out(outer);
    pdf_field_->setFocus(Qt::OtherFocusReason);

    start_button_->setEnabled(true);
}

void PeloraHelperApp::build_header(QWidget* content, GridRows& rows) {
    auto* header = new QLabel(QString::fromUtf8(HEADER_TITLE), content);
    header->setObjectName(QStringLiteral("header_title"));
    header->setFont(QFont(QStringLiteral("Segoe UI"), 16, QFont::Bold));
    rows.grid()->addWidget(header, rows.next(), 0, 1, 3, Qt::AlignLeft);
    rows.gap_row(24);
}

void PeloraHelperApp::build_pdf_rows(QWidget* content, GridRows& rows) {
    QGridLayout* grid = rows.grid();
    int row = rows.next();
    QLabel* pdf_caption = caption(QStringLiteral("Αρχείο PDF"), content);
    grid->addWidget(pdf_caption, row, 0, Qt::AlignLeft);
    pdf_field_ = new QLineEdit(content);
    pdf_field_->setObjectName(QStringLiteral("pdf_field"));
    name_field_by(pdf_caption, pdf_field_);
    grid->addWidget(pdf_field_, row, 1);

    auto* pdf_buttons = new QHBoxLayout();
    pdf_buttons->setSpacing(6);
    auto* choose_button = new QPushButton(QStringLiteral("Επιλογή…"), content);
    choose_button->setObjectName(QStringLiteral("choose_pdf_button"));
    connect(choose_button, &QPushButton::clicked, this, [this] { _choose_pdf(); });
    auto* folders_button = new QPushButton(QStringLiteral("Φάκελοι PDF ▼"), content);
    folders_button->setObjectName(QStringLiteral("pdf_folders_button"));
    auto* folder_menu = new QMenu(folders_button);
    folder_menu->setObjectName(QStringLiteral("pdf_folders_menu"));
    folder_menu->setTearOffEnabled(false);
    folder_menu->addAction(QStringLiteral("Φάκελος αρχικού PDF"), this, [this] { _open_source_pdf_folder(); });
    folder_menu->addAction(QStringLiteral("Φάκελος βεβαιωμένων PDF"), this, [this] { _open_verified_pdf_folder(); });
    folder_menu->addAction(QStringLiteral("Φάκελος δημιουργημένων δηλώσεων / εξουσιοδοτήσεων"), this,
                           [this] { _open_generated_document_folder(); });
    connect(folders_button, &QPushButton::clicked, this, [folders_button, folder_menu] {
        folder_menu->popup(folders_button->mapToGlobal(QPoint(0, folders_button->height())));
    });
    pdf_buttons->addWidget(choose_button);
    pdf_buttons->addWidget(folders_button);
    pdf_buttons->addStretch(1);
    grid->addLayout(pdf_buttons, row, 2);

    row = rows.next(10);
    QLabel* browser_caption = caption(QStringLiteral("Browser"), content);
    grid->addWidget(browser_caption, row, 0, Qt::AlignLeft);
    browser_combo_ = new QComboBox(content);
    browser_combo_->setObjectName(QStringLiteral("browser_combo"));
    name_field_by(browser_caption, browser_combo_);
    for (const char* name : SUPPORTED_BROWSERS) browser_combo_->addItem(QString::fromUtf8(name));
    browser_combo_->setCurrentText(initial_browser_);
    browser_combo_->setMinimumContentsLength(18);
    browser_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(browser_combo_, &QComboBox::activated, this, [this] { _browser_selected(); });
    grid->addWidget(browser_combo_, row, 1, Qt::AlignLeft);
    grid->addWidget(caption(QStringLiteral("Αποθηκεύεται αυτόματα ως προεπιλογή"), content), row, 2, Qt::AlignLeft);

    rows.gap_row(16);
    auto* separator = new QFrame(content);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, rows.next(), 0, 1, 3);
    rows.gap_row(16);
}

void PeloraHelperApp::build_profile_rows(QWidget* content, GridRows& rows) {
    profiles_->build_rows(content, rows);
    backups_->build(content);

    // Wraps on a narrow window.
    auto* row_layout = new FlowLayout();
    row_layout->add_widget(profiles_->remember_check());
    row_layout->add_widget(profiles_->delete_all_button(), 10);
    row_layout->add_widget(backups_->export_button(), 10);
    row_layout->add_widget(backups_->import_button(), 6);
    row_layout->add_widget(backups_->progress_bar(), 10);
    row_layout->add_widget(backups_->cancel_button(), 6);
    rows.grid()->addLayout(row_layout, rows.next(10), 0, 1, 3);

    connect(profiles_, &ProfilePanel::profile_controls_changed, this, [this](bool fill_on, bool selected) {
        documents_->update_buttons(fill_on, selected);
        eparavolo_->_update_eparavolo_button(fill_on, selected);
    });
}

void PeloraHelperApp::build_action_rows(QWidget* content, GridRows& rows) {
    auto* group = new QGroupBox(QStringLiteral("Δημιουργία νέου PDF"), content);
    group->setObjectName(QStringLiteral("new_pdf_group"));
    documents_->build(group);
    eparavolo_->build(group);
    auto* note = new QLabel(QStringLiteral("Χρησιμοποιούνται τα στοιχεία του επιλεγμένου προφίλ."), group);
    note->setObjectName(QStringLiteral("new_pdf_note"));
    note->setStyleSheet(GREY_NOTE_STYLE);
    note->setWordWrap(true);
    // Wraps on a narrow window: the buttons onto further lines, the note within its line.
    auto* group_layout = new FlowLayout(group);
    group_layout->setContentsMargins(9, 9, 9, 9);
    group_layout->add_widget(documents_->declaration_button());
    group_layout->add_widget(documents_->authorization_button(), 8);
    group_layout->add_widget(eparavolo_->eparavolo_button(), 8);
    group_layout->add_widget(note, 12);
    group_layout->add_widget_at_right(documents_->help_button(), 12);
    rows.grid()->addWidget(group, rows.next(10), 0, 1, 3);

    auto* security_note = new QLabel(
        QStringLiteral("Οι κωδικοί δεν εμφανίζονται στο αρχείο καταγραφής. Αν επιλεγεί αποθήκευση, "
                       "κρυπτογραφούνται για τον τρέχοντα λογαριασμό Windows."),
        content);
    security_note->setObjectName(QStringLiteral("security_note"));
    security_note->setStyleSheet(GREY_NOTE_STYLE);
    rows.grid()->addLayout(wrapped_at(security_note, 620), rows.next(10), 0, 1, 3);
    rows.gap_row(14);

    auto* run_row = new QHBoxLayout();
    run_row->setSpacing(10);
    start_button_ = _colored_button(content, QStringLiteral("Ψηφιακή Βεβαίωση (Pelora)"), QStringLiteral("#047857"),
                                    QStringLiteral("#065F46"));
    start_button_->setObjectName(QStringLiteral("start_button"));
    connect(start_button_, &QPushButton::clicked, this, [this] { _start(); });
    close_browser_button_ = new QPushButton(QStringLiteral("Κλείσιμο browser"), content);
    close_browser_button_->setObjectName(QStringLiteral("close_browser_button"));
    close_browser_button_->setEnabled(false);
    connect(close_browser_button_, &QPushButton::clicked, this, [this] { _close_browser(); });
    stop_button_ = new QPushButton(QStringLiteral("Διακοπή"), content);
    stop_button_->setObjectName(QStringLiteral("stop_button"));
    stop_button_->setAccessibleName(QStringLiteral("Διακοπή"));
    stop_button_->setAccessibleDescription(
        QStringLiteral("Διακόπτει τη διαδικασία που εκτελείται. Ο browser μένει ανοιχτός."));
    stop_button_->setEnabled(false);
    connect(stop_button_, &QPushButton::clicked, this, [this] { _stop_runs(); });
    run_row->addWidget(start_button_);
    run_row->addWidget(stop_button_);
    run_row->addWidget(close_browser_button_);
    run_row->addStretch(1);
    rows.grid()->addLayout(run_row, rows.next(), 0, 1, 3);
}

void PeloraHelperApp::build_status_rows(QWidget* content, GridRows& rows) {
    status_label_ = new QLabel(QStringLiteral("Επιλέξτε ένα PDF για να ξεκινήσετε."), content);
    status_label_->setObjectName(QStringLiteral("status_label"));
    status_label_->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    rows.grid()->addLayout(wrapped_at(status_label_, 640), rows.next(14), 0, 1, 3);
    rows.gap_row(8);

    log_ = new QPlainTextEdit(content);
    log_->setObjectName(QStringLiteral("log"));
    log_->setAccessibleName(QStringLiteral("Αρχείο καταγραφής"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_->setWordWrapMode(QTextOption::WordWrap);
    QFont log_font(QStringLiteral("Consolas"), 9);
    log_font.setStyleHint(QFont::Monospace);
    log_->setFont(log_font);
    // Seven lines high.
    const int frame = 2 * log_->frameWidth() + static_cast<int>(2 * log_->document()->documentMargin());
    log_->setFixedHeight(7 * QFontMetrics(log_font).lineSpacing() + frame);
    rows.grid()->addWidget(log_, rows.next(), 0, 1, 3);
}

void PeloraHelperApp::_maximize_initial_window() { setWindowState(windowState() | Qt::WindowMaximized); }

// --- status line and log -------------------------------------------------------------

void PeloraHelperApp::set_status(const QString& text) { status_label_->setText(text); }
QString PeloraHelperApp::status_text() const { return status_label_->text(); }
void PeloraHelperApp::set_chosen_pdf(const QString& path) { pdf_field_->setText(path); }
QString PeloraHelperApp::chosen_pdf() const { return pdf_field_->text(); }
QString PeloraHelperApp::log_text() const { return log_->toPlainText(); }

void PeloraHelperApp::report_failure(const QString& message) {
    set_status(message);
    _append_log(message);
}

void PeloraHelperApp::_append_log(const QString& text) {
    log_->appendPlainText(QStringLiteral("• ") + text);
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

// --- certification -------------------------------------------------------------------

void PeloraHelperApp::_update_start_button() {
    if (start_button_ == nullptr) return;
    start_button_->setEnabled(!worker_running() && !eparavolo_->running());
    stop_button_->setEnabled(worker_running() || eparavolo_->running());
    eparavolo_->_update_eparavolo_button(profiles_->fill_credentials(), profiles_->selected_profile_id().has_value());
}

void PeloraHelperApp::_start() {
    if (worker_running()) return;

    fs::path pdf_path;
    try {
        pdf_path = validate_pdf(pdf_field_->text().toStdString());
    } catch (const AutomationError& failure) {
        dialogs_->error(this, QStringLiteral("Μη έγκυρο αρχείο"), QString::fromUtf8(failure.what()));
        return;
    }

    const bool fill = profiles_->fill_credentials();
    std::string username = trim(profiles_->username_text().toStdString());
    std::string password = profiles_->password_text().toStdString();
    WipedOnExit wipe_password(password);
    if (fill) {
        if (auto stored = profiles_->selected_profile_credentials()) {
            if (username.empty()) username = stored->username;
            if (password.empty()) password = stored->password;
        }
        if (username.empty() || password.empty()) {
            dialogs_->error(this, QStringLiteral("Λείπουν στοιχεία"),
                            QStringLiteral("Συμπληρώστε χρήστη και κωδικό ή απενεργοποιήστε την αυτόματη συμπλήρωση."));
            return;
        }
        if (profiles_->remember_credentials() && !profiles_->_save_current_credentials_to_profile(username, password)) {
            return;
        }
    }

    const std::string browser_name = normalize_browser_name(browser_combo_->currentText().toStdString());
    browser_combo_->setCurrentText(q(browser_name));
    try {
        save_default_browser(browser_name);
    } catch (const std::exception& failure) {
        _append_log(QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: ") + QString::fromUtf8(failure.what()));
    }

    BrowserSessionPtr old_session = std::exchange(driver_, nullptr);

    for (QWidget* control : std::initializer_list<QWidget*>{start_button_, close_browser_button_, browser_combo_,
                                                            documents_->declaration_button(),
                                                            documents_->authorization_button()}) {
        control->setEnabled(false);
    }
    set_status(QStringLiteral("Εκκίνηση…"));
    _append_log(QStringLiteral("Ξεκίνησε η διαδικασία."));
    profiles_->clear_password();

    CertificationRequest request;
    request.pdf_path = pdf_path;
    request.username = username;
    request.password = password;
    request.fill_credentials = fill;
    request.browser_name = browser_name;
    request.status = [queue = events_](const std::string& text) { queue->put({"status", text}); };
    request.prompt = prompt_callback();

    try {
        std::shared_ptr<CertificationJob> job = job_factory_(std::move(request));
        running_job_ = job;
        worker_ = start_certification_worker(events_, delivery_, std::move(job), old_session);
        stop_button_->setEnabled(true);
    } catch (...) {
        // The job could not be made or its thread not started: reported like a failed run.
        if (old_session) {
            try {
                old_session->quit();
            } catch (...) {
            }
        }
        events_->put({"error", CertificationFailure{std::current_exception(), nullptr}});
    }
}

void PeloraHelperApp::_stop_runs() {
    if (worker_running()) {
        if (const auto job = running_job_.lock()) job->request_stop();
    }
    eparavolo_->request_stop();
    stop_button_->setEnabled(false);
    set_status(QStringLiteral("Διακοπή της διαδικασίας…"));
}

PromptCallback PeloraHelperApp::prompt_callback() const { return make_prompt_callback(events_, delivery_); }

void PeloraHelperApp::schedule_events() { events_timer_->start(EVENT_INTERVAL_MS); }

void PeloraHelperApp::_process_events() {
    // A question shown here is modal: the next tick is armed only after it is answered.
    drain_events(
        *events_, [this](CertificationEvent& event) { handle_event(event); },
        [this](const QString& message) { report_failure(message); });
    schedule_events();
}

void PeloraHelperApp::handle_event(CertificationEvent& event) {
    if (event.kind == "status") {
        if (const auto* text = std::get_if<std::string>(&event.payload)) {
            set_status(q(*text));
            _append_log(q(*text));
        }
    } else if (event.kind == "prompt") {
        if (auto* request = std::get_if<std::shared_ptr<UiPrompt>>(&event.payload); request && *request) {
            _handle_prompt(*request);
        }
    } else if (event.kind == "complete") {
        if (auto* result = std::get_if<AutomationResult>(&event.payload)) handle_complete(*result);
    } else if (event.kind == "error") {
        if (auto* failure = std::get_if<CertificationFailure>(&event.payload)) handle_failure(*failure);
    }
}

void PeloraHelperApp::restore_controls_after_job() {
    worker_.reset();
    _update_start_button();
    browser_combo_->setEnabled(true);
    close_browser_button_->setEnabled(driver_ != nullptr);
    profiles_->restore_after_job();
}

void PeloraHelperApp::handle_complete(AutomationResult& result) {
    driver_ = result.driver;
    std::error_code error;
    fs::path path = fs::absolute(expand_home(path_to_utf8(result.verified_pdf)), error);
    if (!error) {
        fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) path = std::move(resolved);
    }
    last_verified_pdf_ = path.empty() ? result.verified_pdf : path;
    restore_controls_after_job();
    dialogs_->information(
        this, QStringLiteral("Έτοιμο"),
        q(result.message) + QStringLiteral("\n\nΑρχείο:\n") + qstring_from_path(result.verified_pdf));
}

void PeloraHelperApp::handle_failure(CertificationFailure& failure) {
    driver_ = failure.second;
    restore_controls_after_job();
    const QString message = q(_friendly_error(failure.first));
    set_status(message);
    _append_log(QStringLiteral("Σφάλμα: ") + message);
    dialogs_->error(this, QStringLiteral("Η διαδικασία σταμάτησε"), message);
}

std::string PeloraHelperApp::_friendly_error(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const AutomationError& error) {
        return error.what();
    } catch (const RunStoppedError& stopped) {
        return stopped.what();
    } catch (const CommandInterruptedError&) {
        return RUN_STOPPED_TEXT;
    } catch (const SessionLostError&) {
        return "Ο browser έκλεισε πριν ολοκληρωθεί η διαδικασία.";
    } catch (const WaitTimeoutError&) {
        return "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.";
    } catch (const TimeoutError&) {  // the driver's own page-load or script limit
        return "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.";
    } catch (...) {
    }
    return "Παρουσιάστηκε απρόβλεπτο σφάλμα. Ο browser έμεινε ανοιχτός στο σημείο όπου σταμάτησε η διαδικασία.";
}

// --- questions from workers -------------------------------------------------------------

bool PeloraHelperApp::stays_on_top() const {
    return windowHandle() != nullptr ? windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
                                     : windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void PeloraHelperApp::set_stays_on_top(bool on_top) {
    if (windowHandle() != nullptr) {
        // Changed on the native window itself, which neither hides nor un-maximises it.
        windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on_top);
    } else {
        setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    }
}

void PeloraHelperApp::_handle_prompt(const std::shared_ptr<UiPrompt>& request) {
    const bool was_on_top = stays_on_top();
    PromptResponse answer;
    try {
        // In front of the browser that the job drives.
        if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
        set_stays_on_top(true);
        raise();
        activateWindow();
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        answer = ask(*request);
    } catch (...) {
        answer = std::monostate{};
    }
    try {
        set_stays_on_top(was_on_top);
    } catch (...) {
    }
    request->complete(std::move(answer));
}

PromptResponse PeloraHelperApp::ask(const UiPrompt& request) {
    const QString title = q(request.title);
    const QString message = q(request.message);
    if (request.kind == "yes_no") return dialogs_->ask_yes_no(this, title, message);
    if (request.kind == "choice") {
        if (auto value = _ask_choice(request)) return *value;
        return std::monostate{};
    }
    if (request.kind == "text") {
        if (auto text = dialogs_->ask_text(this, title, message, q(request.initial), false)) return text->toStdString();
        return std::monostate{};
    }
    if (request.kind == "file") {
        dialogs_->information(this, title, message);
        const QString path =
            dialogs_->open_file(this, title, qstring_from_path(DOWNLOAD_DIRECTORY()),
                                {QStringLiteral("Αρχεία PDF (*.pdf)"), QStringLiteral("Όλα τα αρχεία (*)")});
        return path.toStdString();
    }
    return std::monostate{};
}

std::optional<std::string> PeloraHelperApp::_ask_choice(const UiPrompt& request) {
    std::set<std::string> values;
    for (const auto& option : request.options) values.insert(option.value);
    if (values == std::set<std::string>{"print_agency", "pay_card"}) return eparavolo_->_ask_eparavolo_completion(request);
    return dialogs_->ask_choice(this, q(request.title), q(request.message), request.options);
}

// --- browser session and close ------------------------------------------------------------

void PeloraHelperApp::_close_browser() {
    if (driver_) {
        try {
            driver_->quit();
        } catch (...) {
        }
        driver_.reset();
    }
    close_browser_button_->setEnabled(false);
}

BrowserSessionPtr PeloraHelperApp::take_driver() {
    close_browser_button_->setEnabled(false);
    return std::exchange(driver_, nullptr);
}

void PeloraHelperApp::keep_driver(BrowserSessionPtr session) {
    driver_ = std::move(session);
    close_browser_button_->setEnabled(driver_ != nullptr);
}

void PeloraHelperApp::closeEvent(QCloseEvent* event) {
    eparavolo_->end_running_browser();
    try {
        save_default_browser(browser_combo_->currentText().toStdString());
    } catch (...) {
    }
    _close_browser();
    // A run still under way is not waited for: its results would have nowhere to go.
    abandon_certification(*events_, *delivery_, running_job_);
    event->accept();
}

// --- shell commands -------------------------------------------------------------------------

void PeloraHelperApp::_browser_selected() {
    const std::string browser_name = normalize_browser_name(browser_combo_->currentText().toStdString());
    browser_combo_->setCurrentText(q(browser_name));
    try {
        save_default_browser(browser_name);
    } catch (const std::exception& failure) {
        const QString message = QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: ") + QString::fromUtf8(failure.what());
        set_status(message);
        _append_log(message);
        return;
    }
    set_status(QStringLiteral("Ο %1 αποθηκεύτηκε ως προεπιλεγμένος browser.").arg(q(browser_name)));
    _append_log(QStringLiteral("Προεπιλεγμένος browser: %1.").arg(q(browser_name)));
}

void PeloraHelperApp::_choose_pdf() {
    const QString path = dialogs_->open_file(this, QStringLiteral("Επιλέξτε το PDF για βεβαίωση"), QString(),
                                             {QStringLiteral("Αρχεία PDF (*.pdf)"), QStringLiteral("Όλα τα αρχεία (*)")});
    if (!path.isEmpty()) pdf_field_->setText(path);
}

bool PeloraHelperApp::_open_folder(const fs::path& folder, bool create) {
    try {
        fs::path resolved = fs::weakly_canonical(fs::absolute(expand_home(path_to_utf8(folder))));
        if (create) fs::create_directories(resolved);
        if (!fs::is_directory(resolved)) throw std::runtime_error("Ο φάκελος δεν βρέθηκε.");
        open_path_(resolved);
        return true;
    } catch (const std::exception& failure) {
        dialogs_->error(this, QStringLiteral("Άνοιγμα φακέλου"),
                        QStringLiteral("Δεν ήταν δυνατό να ανοίξει ο φάκελος:\n\n") +
                            qstring_from_path(folder) + QStringLiteral("\n\n") +
                            QString::fromUtf8(failure.what()));
        return false;
    }
}

void PeloraHelperApp::_open_source_pdf_folder() {
    const QString title = QStringLiteral("Φάκελος αρχικού PDF");
    const std::string text = trim(pdf_field_->text().toStdString());
    if (text.empty()) {
        dialogs_->information(this, title, QStringLiteral("Επιλέξτε πρώτα το αρχικό PDF."));
        return;
    }
    const fs::path path = expand_home(text);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        dialogs_->warning(this, title, QStringLiteral("Το επιλεγμένο αρχικό PDF δεν βρέθηκε στον υπολογιστή."));
        return;
    }
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    _open_folder(error ? fs::absolute(path).parent_path() : resolved.parent_path(), false);
}

void PeloraHelperApp::_open_verified_pdf_folder() {
    std::error_code error;
    std::optional<fs::path> found;
    if (last_verified_pdf_ && fs::is_regular_file(*last_verified_pdf_, error)) found = last_verified_pdf_;
    else found = _latest_verified_pdf();
    if (found) {
        last_verified_pdf_ = found;
        _open_folder(found->parent_path(), false);
        return;
    }
    _open_folder(DOWNLOAD_DIRECTORY(), true);
    set_status(QStringLiteral("Άνοιξε ο φάκελος βεβαιωμένων PDF. Δεν υπάρχει ακόμη αποθηκευμένο αρχείο."));
}

void PeloraHelperApp::_open_generated_document_folder() { _open_folder(GENERATED_DOCUMENTS_DIRECTORY(), true); }

}  // namespace pelora
