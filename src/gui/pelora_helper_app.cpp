#include "gui/pelora_helper_app.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/browser_preferences.h"
#include "app/paths.h"
#include "app/product_config.h"
#include "app/service_settings.h"
#include "driving_school/driving_school_portal.h"
#include "eparavolo/eparavolo_workflow.h"
#include "gui/backup_actions.h"
#include "gui/certification_controls.h"
#include "gui/clipboard_support.h"
#include "gui/content_scroller.h"
#include "gui/dialog_service.h"
#include "gui/document_actions.h"
#include "gui/eparavolo_completion_dialog.h"
#include "gui/eparavolo_controls.h"
#include "gui/field_labels.h"
#include "gui/flow_layout.h"
#include "gui/greek_standard_texts.h"
#include "gui/grid_rows.h"
#include "gui/job_worker.h"
#include "gui/kept_browsers.h"
#include "gui/keyboard_support.h"
#include "gui/profile_panel.h"
#include "gui/qt_dialog_service.h"
#include "gui/qt_text.h"
#include "gui/worker_questions.h"
#include "platform/shell/shell_open.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

const QString GREY_NOTE_STYLE = QStringLiteral("color: #4b5563;");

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
      dialogs_(services.dialogs ? std::move(services.dialogs) : std::make_shared<QtDialogService>()),
      open_path_(services.open_path ? std::move(services.open_path) : open_with_default_application),
      delivery_(std::make_shared<JobDelivery>()),
      kept_browsers_(std::make_unique<KeptBrowsers>()) {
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
    CertificationJobFactory job_factory = std::move(services.job_factory);
    if (!job_factory) {
        job_factory = [this](CertificationRequest request) {
            return make_certification_job(std::move(request), run_settings_,
                                          [] { return std::make_unique<DrivingSchoolPortal>(); });
        };
    }
    EParavoloJobFactory eparavolo_job_factory =
        services.eparavolo_job_factory
            ? std::move(services.eparavolo_job_factory)
            : eparavolo_workflow_factory(run_settings_.endpoints, run_settings_.timeouts, run_settings_.launch_settings);

    profiles_ = new ProfilePanel(profile_database, *dialogs_, *this);
    certification_ = new CertificationControls(*this, *profiles_, std::move(job_factory), delivery_);
    eparavolo_ = new EParavoloControls(*this, std::move(eparavolo_job_factory),
                                       [this] { return profiles_->selected_person(); }, delivery_);
    documents_ = new DocumentActions(*profiles_, *dialogs_, *this);
    backups_ = new BackupActions(profile_database, *dialogs_, *this);
    questions_ = std::make_unique<WorkerQuestions>(*this, *dialogs_, [this](const UiPrompt& request) {
        return eparavolo_->_ask_eparavolo_completion(request);
    });

    setWindowTitle(q(window_title()));
    setMinimumSize(640, 480);
    initial_browser_ = q(load_default_browser());

    _build_ui();
    connect_panels();
    // Without a window manager that maximises, the window keeps this size.
    resize(1100, 680);
    QTimer::singleShot(0, this, [this] { _maximize_initial_window(); });

    profiles_->_load_saved_credentials();
    for (const std::string& line : settings_log) _append_log(q(line));

    clipboard_ = new ClipboardSupport(this);
    new ButtonKeys(this);
}

PeloraHelperApp::~PeloraHelperApp() {
    // Also when the window goes without being closed: no worker may wait for an answer from it.
    abandon_jobs();
}

void PeloraHelperApp::connect_panels() {
    connect(profiles_, &ProfilePanel::profile_controls_changed, this, [this] { _update_start_button(); });
    connect(profiles_, &ProfilePanel::profile_total_changed, backups_, &BackupActions::set_profile_total);
    connect(backups_, &BackupActions::busy_changed, profiles_, &ProfilePanel::_set_database_busy);
    connect(backups_, &BackupActions::imported, profiles_, &ProfilePanel::show_imported);
    connect(documents_, &DocumentActions::certification_requested, certification_, &CertificationControls::_start);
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

    certification_->start_button()->setEnabled(true);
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

    certification_->build(content);
    auto* pdf_buttons = new QHBoxLayout();
    pdf_buttons->setSpacing(6);
    auto* choose_button = new QPushButton(QStringLiteral("Επιλογή…"), content);
    choose_button->setObjectName(QStringLiteral("choose_pdf_button"));
    connect(choose_button, &QPushButton::clicked, this, [this] { _choose_pdf(); });
    pdf_buttons->addWidget(choose_button);
    pdf_buttons->addWidget(certification_->folders_button());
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
    close_browser_button_ = new QPushButton(QStringLiteral("Κλείσιμο browser"), content);
    close_browser_button_->setObjectName(QStringLiteral("close_browser_button"));
    close_browser_button_->setEnabled(false);
    connect(close_browser_button_, &QPushButton::clicked, this, [this] { _close_browser(); });
    run_row->addWidget(certification_->start_button());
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
    log_->verticalScrollBar()->setValue(log_->verticalScrollBar()->maximum());
}

std::string PeloraHelperApp::browser_for_new_run() {
    const std::string browser_name = normalize_browser_name(browser_combo_->currentText().toStdString());
    browser_combo_->setCurrentText(q(browser_name));
    try {
        save_default_browser(browser_name);
    } catch (const std::exception& failure) {
        _append_log(QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: ") + QString::fromUtf8(failure.what()));
    }
    return browser_name;
}

// --- questions from the workers ----------------------------------------------------------

PromptCallback PeloraHelperApp::prompt_callback() const { return certification_->prompt_callback(); }
void PeloraHelperApp::_handle_prompt(const std::shared_ptr<UiPrompt>& request) { questions_->_handle_prompt(request); }
bool PeloraHelperApp::stays_on_top() const { return questions_->stays_on_top(); }

// --- the two browser jobs and the kept browser session -----------------------------------

bool PeloraHelperApp::certification_running() const { return certification_->running(); }

void PeloraHelperApp::_update_start_button() {
    if (certification_->start_button() == nullptr) return;
    const bool certifying = certification_->running();
    const bool issuing = eparavolo_->running();
    const bool fill_on = profiles_->fill_credentials();
    const bool selected = profiles_->selected_profile_id().has_value();
    certification_->start_button()->setEnabled(!certifying && !issuing);
    browser_combo_->setEnabled(!certifying && !issuing);
    close_browser_button_->setEnabled(driver() != nullptr && !certifying && !issuing);
    // A document would be offered for certification at once: not while one runs.
    documents_->update_buttons(fill_on && !certifying, selected);
    eparavolo_->_update_eparavolo_button(fill_on, selected);
}

BrowserSessionPtr PeloraHelperApp::job_starting() {
    BrowserSessionPtr session = kept_browsers_->take_newest();
    _update_start_button();
    return session;
}

void PeloraHelperApp::job_ended(BrowserSessionPtr session) {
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

void PeloraHelperApp::_close_browser() {
    kept_browsers_->close_newest();
    close_browser_button_->setEnabled(false);
}

QStringList PeloraHelperApp::running_job_names() const {
    QStringList names;
    if (certification_->running()) names << QStringLiteral("ψηφιακή βεβαίωση");
    if (eparavolo_->running()) names << QStringLiteral("έκδοση e-Παραβόλου");
    if (const QString backup = backups_->running_job_name(); !backup.isEmpty()) names << backup;
    return names;
}

void PeloraHelperApp::abandon_jobs() {
    if (jobs_abandoned_) return;
    jobs_abandoned_ = true;
    delivery_->close_window();
    certification_->abandon();
    eparavolo_->abandon();
    backups_->abandon();
    kept_browsers_->close_all();
}

void PeloraHelperApp::closeEvent(QCloseEvent* event) {
    if (const QStringList jobs = running_job_names(); !jobs.isEmpty() && !jobs_abandoned_) {
        const bool close_anyway = dialogs_->ask_yes_no(
            this, QStringLiteral("Κλείσιμο εφαρμογής"),
            QStringLiteral("Μια εργασία βρίσκεται σε εξέλιξη (%1). Αν κλείσετε τώρα, ό,τι δεν έχει ολοκληρωθεί θα "
                           "χαθεί. Να κλείσει η εφαρμογή;")
                .arg(jobs.join(QStringLiteral(", "))));
        if (!close_anyway) {
            event->ignore();
            return;
        }
    }
    try {
        save_default_browser(browser_combo_->currentText().toStdString());
    } catch (...) {
    }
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
        report(QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: ") + QString::fromUtf8(failure.what()));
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

}  // namespace pelora
