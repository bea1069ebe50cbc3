/*
 * Runs the window's side of a profile backup on the GUI thread: it asks the questions, hands the
 * work to a background worker and shows what comes back. A button click leads through the password
 * and file dialogs to start_job, which marks the object busy and starts the job with a shared
 * event queue and cancel flag. The worker touches no widget; it only puts events, which a timer
 * drains into handle. The busy state lasts until handle sees an event other than progress, so a
 * job must end by putting one. The password moves from owner to owner, each wiping what it still
 * holds when a question is cancelled.
 */
#include "gui/backup_actions.h"

#include <QDate>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <thread>

#include "app/file_fault.h"
#include "app/paths.h"
#include "app/program_folders.h"
#include "app/text.h"
#include "gui/background_worker.h"
#include "gui/dialog_service.h"
#include "gui/event_drain.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_error_text.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"
#include "platform/secure_memory.h"
#include "platform/thread_priority.h"
#include "profiles/large_profile_database.h"
#include "profiles/profile_backup.h"

namespace pelora {

namespace fs = std::filesystem;

namespace {

const QString BACKUP_EXTENSION_TEXT = QString::fromUtf8(BACKUP_EXTENSION);
// Built from BACKUP_EXTENSION_TEXT, so it must stay below it: constants of one source file are
// initialized in the order they are defined.
const QString BACKUP_FILTER =
    QStringLiteral("Harnelo profile backup (*") + BACKUP_EXTENSION_TEXT + QStringLiteral(")");

fs::path documents_folder() { return documents_directory(); }

// Wipes a password taken out of a QString once it is no longer needed.
struct WipedText {
    std::string text;
    ~WipedText() { secure_wipe(text); }
};

}  // namespace

// The window is the QObject parent and deletes this object, which keeps the references to it
// valid. The timer already runs before build() has made the widgets; that does no harm because
// handle is reached only through events, and those come from start_job.
BackupActions::BackupActions(std::shared_ptr<const EncryptedProfileDatabase> database, DialogService& dialogs,
                             PeloraHelperApp& window)
    : QObject(&window), database_(std::move(database)), dialogs_(dialogs), window_(window) {
    timer_ = new QTimer(this);
    // Single shot, re-armed at the end of each drain. A repeating timer could fire again while
    // handle has a message dialog open and start a second drain inside the first.
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { _process_database_events(); });
    timer_->start(DATABASE_EVENT_INTERVAL_MS);
}

void BackupActions::build(QWidget* parent) {
    export_button_ = new QPushButton(QStringLiteral("Εξαγωγή αντιγράφου προφίλ…"), parent);
    export_button_->setObjectName(QStringLiteral("export_backup_button"));
    // Disabled until set_profile_total reports at least one profile. Import stays enabled, since
    // an empty store can be filled from a backup.
    export_button_->setEnabled(false);
    import_button_ = new QPushButton(QStringLiteral("Εισαγωγή αντιγράφου προφίλ…"), parent);
    import_button_->setObjectName(QStringLiteral("import_backup_button"));
    connect(export_button_, &QPushButton::clicked, this, [this] { _export_profile_backup(); });
    connect(import_button_, &QPushButton::clicked, this, [this] { _import_profile_backup(); });

    progress_bar_ = new QProgressBar(parent);
    progress_bar_->setObjectName(QStringLiteral("backup_progress_bar"));
    progress_bar_->setMaximumWidth(220);
    progress_bar_->setVisible(false);
    cancel_button_ = new QPushButton(QStringLiteral("Ακύρωση"), parent);
    cancel_button_->setObjectName(QStringLiteral("cancel_backup_button"));
    cancel_button_->setVisible(false);
    connect(cancel_button_, &QPushButton::clicked, this, [this] { cancel_job(); });
}

// The count also decides whether an import asks between merging and replacing, so it must be kept
// current after changes to the store, not just for the sake of the button.
void BackupActions::set_profile_total(std::int64_t total) {
    profile_total_ = total;
    update_buttons();
}

void BackupActions::update_buttons() {
    // A profile count may arrive before build(), when the button pointers are still null.
    if (export_button_ == nullptr) return;
    export_button_->setEnabled(!busy_ && profile_total_ >= 1);
    import_button_->setEnabled(!busy_);
}

void BackupActions::set_busy(bool busy, const QString& status) {
    busy_ = busy;
    update_buttons();
    Q_EMIT busy_changed(busy, status);
}

// Each refusal returns nothing and ends the caller's action; the person is not asked again in a
// loop. The same minimum length applies to import, so a password that is too short is turned down
// before the file is read.
std::optional<std::string> BackupActions::_ask_backup_password(bool confirm) {
    const QString title = QStringLiteral("Κωδικός αντιγράφου");
    const QString question =
        confirm ? QStringLiteral(
                      "Ορίστε έναν κωδικό τουλάχιστον %1 χαρακτήρων για το backup.\n\nΧωρίς αυτόν δεν "
                      "μπορεί να γίνει επαναφορά.")
                      .arg(MIN_BACKUP_PASSWORD_LENGTH)
                : QStringLiteral("Πληκτρολογήστε τον κωδικό που ορίσατε κατά την εξαγωγή.");
    const auto first = dialogs_.ask_text(&window_, title, question, QString(), true);
    if (!first) return std::nullopt;
    WipedText password{first->toStdString()};
    // Counted with code_point_length and not with size(), because the text is UTF-8, where a Greek
    // letter takes two bytes: 6 such letters have a size() of 12.
    if (code_point_length(password.text) < MIN_BACKUP_PASSWORD_LENGTH) {
        dialogs_.error(&window_, QStringLiteral("Αδύναμος κωδικός"),
                       QStringLiteral("Ο κωδικός πρέπει να έχει τουλάχιστον %1 χαρακτήρες.")
                           .arg(MIN_BACKUP_PASSWORD_LENGTH));
        return std::nullopt;
    }
    if (confirm) {
        const auto second =
            dialogs_.ask_text(&window_, QStringLiteral("Επιβεβαίωση κωδικού"),
                              QStringLiteral("Πληκτρολογήστε ξανά τον ίδιο κωδικό backup:"), QString(), true);
        if (!second) return std::nullopt;
        const WipedText repeated{second->toStdString()};
        if (repeated.text != password.text) {
            dialogs_.error(&window_, QStringLiteral("Διαφορετικοί κωδικοί"),
                           QStringLiteral("Οι δύο κωδικοί backup δεν ταιριάζουν."));
            return std::nullopt;
        }
    }
    // Moves the text out and leaves an empty string for the destructor; returning the member
    // directly would make a copy.
    return std::exchange(password.text, std::string());
}

// The worker shares ownership of the queue and the cancel flag, so both stay valid if this object
// goes away while the detached thread still runs. A new JobCancel is made for every job, otherwise
// a cancel of the previous job would stop the next one at its first check.
template <class Job>
void BackupActions::start_job(const char* failure_title, const QString& status, Job job) {
    set_busy(true, status);
    cancel_ = std::make_shared<JobCancel>();
    // Minimum and maximum both 0 make Qt show a moving busy indicator, used until the job reports
    // a total.
    progress_bar_->setRange(0, 0);
    progress_bar_->setVisible(true);
    cancel_button_->setEnabled(true);
    cancel_button_->setVisible(true);
    try {
        worker_ = start_background_worker([job = std::move(job), events = database_events_,
                                           cancel = cancel_]() mutable {
            // Minutes of work on both cores at 100,000 profiles; the window keeps its turn.
            lower_this_thread_priority();
            job(*events, cancel);
        });
    } catch (...) {
        // The busy state is already set here, so a thread that could not start is reported as a
        // failed job: handle then hides the bar, frees the buttons and shows the message at the
        // next drain.
        database_events_->put(
            {"large_database_error",
             BackupFailed{failure_title, profile_error_text(std::current_exception()), {}}});
    }
}

void BackupActions::_export_profile_backup() {
    if (busy_) return;
    if (profile_total_ == 0) {
        dialogs_.information(&window_, QStringLiteral("Δεν υπάρχουν προφίλ"),
                             QStringLiteral("Η βάση είναι κενή."));
        return;
    }
    auto password = _ask_backup_password(true);
    if (!password) return;
    // Takes the password over from the optional, so that leaving at the save dialog below still
    // wipes it.
    WipedText secret{std::exchange(*password, std::string())};
    const QString proposed = qstring_from_path(
        documents_folder() / path_from_qstring(QStringLiteral("Harnelo-Large-Profiles-") +
                                               QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                               BACKUP_EXTENSION_TEXT));
    QString chosen = dialogs_.save_file(&window_, QStringLiteral("Αποθήκευση backup Vastora"), proposed,
                                        {BACKUP_FILTER}, BACKUP_EXTENSION_TEXT);
    if (chosen.isEmpty()) return;
    if (!chosen.endsWith(BACKUP_EXTENSION_TEXT, Qt::CaseInsensitive)) chosen += BACKUP_EXTENSION_TEXT;

    // Set before start_job, which emits busy_changed: a listener that asks for running_job_name at
    // that moment must get the right job.
    exporting_ = true;
    start_job(EXPORT_FAILED_TITLE, QStringLiteral("Δημιουργία κρυπτογραφημένου backup…"),
              [database = database_, target = path_from_qstring(chosen),
               password = std::exchange(secret.text, std::string())](DatabaseEventQueue& events,
                                                                     const CancelFlag& cancel) mutable {
                  run_export_job(*database, target, std::move(password), events, cancel);
              });
}

void BackupActions::_import_profile_backup() {
    if (busy_) return;
    const QString chosen = dialogs_.open_file(&window_, QStringLiteral("Επιλογή backup για τη Vastora"),
                                              qstring_from_path(documents_folder()), {BACKUP_FILTER});
    if (chosen.isEmpty()) return;
    auto password = _ask_backup_password(false);
    if (!password) return;
    WipedText secret{std::exchange(*password, std::string())};

    // Replacing is the mode for an empty store, where the question below is skipped because there
    // is nothing to merge with.
    std::string mode = "replace";
    std::optional<std::string> noted_default;
    try {
        // The present default is noted before the job starts. run_import_job records it again
        // after a merge, while a replacement takes the default stored in the backup.
        noted_default = database_->get_default_profile_id();
    } catch (const std::exception& failure) {
        dialogs_.error(&window_, QString::fromUtf8(IMPORT_FAILED_TITLE), q(profile_error_text(failure)));
        return;
    }
    if (profile_total_ >= 1) {
        const YesNoCancel answer = dialogs_.ask_yes_no_cancel(
            &window_, QStringLiteral("Τρόπος εισαγωγής"),
            QStringLiteral("ΝΑΙ: συγχώνευση με την τρέχουσα βάση.\nΟΧΙ: πλήρης αντικατάσταση της βάσης.\n"
                           "ΑΚΥΡΩΣΗ: καμία αλλαγή."));
        if (answer == YesNoCancel::cancel) return;
        if (answer == YesNoCancel::yes) mode = "merge";
    }

    exporting_ = false;
    start_job(IMPORT_FAILED_TITLE, QStringLiteral("Αποκρυπτογράφηση και εισαγωγή backup…"),
              [database = database_, source = path_from_qstring(chosen),
               password = std::exchange(secret.text, std::string()), mode,
               noted_default](DatabaseEventQueue& events, const CancelFlag& cancel) mutable {
                  run_import_job(*database, source, std::move(password), mode, noted_default, events, cancel);
              });
}

// A granted request only asks: the worker notices it at its next check, and the job stays busy
// until its closing event arrives. cancel_ is kept after a job has ended, hence the test of busy_
// as well.
void BackupActions::cancel_job() {
    if (!cancel_ || !busy_) return;
    // Prevents a second click while the job winds down; start_job enables the button again.
    cancel_button_->setEnabled(false);
    if (!cancel_->request()) {
        // Past stopping: the user is not told of a cancellation that will not happen.
        cancel_button_->setVisible(false);
        window_.set_status(QStringLiteral("Η εργασία ολοκληρώνεται και δεν μπορεί πλέον να ακυρωθεί."));
        return;
    }
    window_.set_status(QStringLiteral("Ακύρωση της εργασίας αντιγράφου…"));
}

void BackupActions::abandon() {
    if (!busy_ || !cancel_ || !worker_) return;
    if (cancel_->request()) return;  // it stops without writing anything
    // Past stopping: an export is writing its file, which takes a moment; it
    // ends with the file in place or its temporary file removed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The thread is detached and cannot be joined, so its handle is polled. This blocks the GUI
    // thread, for about five seconds at the longest.
    while (worker_->running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

QString BackupActions::running_job_name() const {
    if (!busy_) return QString();
    return exporting_ ? QStringLiteral("εξαγωγή αντιγράφου προφίλ")
                      : QStringLiteral("εισαγωγή αντιγράφου προφίλ");
}

void BackupActions::show_progress(const BackupProgress& progress) {
    window_.set_status(q(progress.phase));
    // The job has passed the point where it can be stopped, so cancelling is no longer offered.
    if (progress.final) cancel_button_->setVisible(false);
    // A total of 0 means the length is unknown. With 500 done of 2000 the range becomes 0 to 2000
    // and the bar stands at a quarter.
    if (progress.total == 0) {
        progress_bar_->setRange(0, 0);
    } else {
        progress_bar_->setRange(0, static_cast<int>(progress.total));
        progress_bar_->setValue(static_cast<int>(progress.done));
    }
}

void BackupActions::_process_database_events() {
    drain_events(
        *database_events_, [this](DatabaseEvent& event) { handle(event); },
        [this](const QString& message) { window_.report(message); });
    timer_->start(DATABASE_EVENT_INTERVAL_MS);
}

void BackupActions::handle(DatabaseEvent& event) {
    if (event.kind == "progress") {
        if (const auto* progress = std::get_if<BackupProgress>(&event.payload)) show_progress(*progress);
        return;
    }
    // Whatever is not progress ends the job, so the bar and the cancel button go before the
    // outcome is examined.
    progress_bar_->setVisible(false);
    cancel_button_->setVisible(false);

    if (const auto* exported = std::get_if<BackupExported>(&event.payload);
        exported && event.kind == "large_export_ok") {
        // Called before the status line and the dialog: busy_changed carries an empty status that
        // a listener could write over the result, and the buttons should be usable again once the
        // message is closed.
        set_busy(false, QString());
        const QString count = grouped_count(static_cast<std::int64_t>(exported->count));
        window_.set_status(QStringLiteral("Δημιουργήθηκε backup %1 προφίλ.").arg(count));
        dialogs_.information(&window_, QStringLiteral("Η εξαγωγή ολοκληρώθηκε"),
                             QStringLiteral("Αποθηκεύτηκαν %1 προφίλ στο:\n").arg(count) +
                                 qstring_from_path(exported->target));
    } else if (const auto* imported = std::get_if<BackupImported>(&event.payload);
               imported && event.kind == "large_import_ok") {
        // `this->` is needed because the local variable of the same name hides the signal.
        // Directly connected listeners run while busy() is still true.
        Q_EMIT this->imported(imported->default_profile_id);
        set_busy(false, QString());
        QString message = QStringLiteral("Εισήχθησαν %1 προφίλ.")
                              .arg(grouped_count(static_cast<std::int64_t>(imported->imported)));
        if (imported->skipped > 0)
            message += QStringLiteral(" Διατηρήθηκαν %1 υπάρχοντα διπλότυπα.")
                           .arg(grouped_count(static_cast<std::int64_t>(imported->skipped)));
        window_.set_status(message);
        dialogs_.information(&window_, QStringLiteral("Η εισαγωγή ολοκληρώθηκε"), message);
    } else if (const auto* failed = std::get_if<BackupFailed>(&event.payload);
               failed && event.kind == "large_database_error") {
        // Failed, cancelled and never started jobs all end here; a cancelled one carries
        // BACKUP_CANCELLED_TEXT as its message. The system code goes to the log only, not to the
        // dialog.
        set_busy(false, QString());
        const QString title = q(failed->title);
        const QString message = q(failed->message);
        window_.set_status(message);
        window_._append_log(title + QStringLiteral(": ") +
                            q(with_system_code(failed->message, failed->system_code)));
        dialogs_.error(&window_, title, message);
    } else {
        // An unknown kind, or a payload that does not match its kind, still clears the busy state;
        // otherwise both buttons would stay disabled.
        set_busy(false, QString());
    }
}

}  // namespace pelora
