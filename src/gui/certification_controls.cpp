/*
 * Carries a certification from the button press to its result without blocking the GUI thread. The
 * start checks the PDF and the credentials, takes over the previous browser session and launches a
 * worker, which answers only through the shared event queue. A timer drains that queue on the GUI
 * thread and hands each event to the handler for its kind. The two final events drop the worker
 * and give the browser session back to the window. The folder menu works beside this and shares
 * only the path of the last certified PDF, which a successful run updates.
 */
#include "gui/certification_controls.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <system_error>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/pdf_validation.h"
#include "app/text.h"
#include "gui/colored_button.h"
#include "gui/dialog_service.h"
#include "gui/event_drain.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_panel.h"
#include "gui/prompt_channel.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"
#include "gui/verified_pdf_search.h"
#include "platform/secure_memory.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// The pause between the end of one drain and the next, not a fixed rate, because the timer is
// single shot and is started again after the work.
constexpr int EVENT_INTERVAL_MS = 100;

}  // namespace

std::unique_ptr<CertificationJob> make_certification_job(CertificationRequest request,
                                                         const CertificationRunSettings& settings,
                                                         const CandidatePortalFactory& portal_factory) {
    // An empty factory is tested before it is called; the job then receives a null portal.
    return std::make_unique<PeloraCertificationJob>(std::move(request), settings,
                                                    portal_factory ? portal_factory() : nullptr);
}

// The window is the QObject parent and so owns this object. The newest certified PDF is searched
// for at once, so the folder menu has a file to go to before any run of this session. The timer
// also starts here, before `build`, and its first tick needs a running event loop.
CertificationControls::CertificationControls(PeloraHelperApp& window, ProfilePanel& profiles,
                                             CertificationJobFactory job_factory,
                                             std::shared_ptr<JobDelivery> delivery)
    : QObject(&window),
      window_(window),
      profiles_(profiles),
      job_factory_(std::move(job_factory)),
      delivery_(std::move(delivery)),
      last_verified_pdf_(_latest_verified_pdf()) {
    events_timer_ = new QTimer(this);
    events_timer_->setSingleShot(true);
    connect(events_timer_, &QTimer::timeout, this, [this] { _process_events(); });
    events_timer_->start(EVENT_INTERVAL_MS);
}

void CertificationControls::build(QWidget* parent) {
    start_button_ = _colored_button(parent, QStringLiteral("&Ψηφιακή Βεβαίωση (Pelora)"),
                                    QStringLiteral("#047857"), QStringLiteral("#065F46"));
    start_button_->setObjectName(QStringLiteral("start_button"));
    connect(start_button_, &QPushButton::clicked, this, [this] { _start(); });

    folders_button_ = new QPushButton(QStringLiteral("&Φάκελοι PDF ▼"), parent);
    folders_button_->setObjectName(QStringLiteral("pdf_folders_button"));
    auto* folder_menu = new QMenu(folders_button_);
    folder_menu->setObjectName(QStringLiteral("pdf_folders_menu"));
    folder_menu->setTearOffEnabled(false);
    folder_menu->addAction(QStringLiteral("Φάκελος αρχικού PDF"), this,
                           [this] { _open_source_pdf_folder(); });
    folder_menu->addAction(QStringLiteral("Φάκελος βεβαιωμένων PDF"), this,
                           [this] { _open_verified_pdf_folder(); });
    folder_menu->addAction(QStringLiteral("Φάκελος δημιουργημένων δηλώσεων / εξουσιοδοτήσεων"), this,
                           [this] { _open_generated_document_folder(); });
    // The menu opens at the button's lower left corner: for a button 30 pixels high, the point (0,
    // 30) is translated to screen coordinates. Both pointers are captured by value because the
    // locals are gone when the click comes.
    connect(folders_button_, &QPushButton::clicked, this, [button = folders_button_, folder_menu] {
        folder_menu->popup(button->mapToGlobal(QPoint(0, button->height())));
    });
}

PromptCallback CertificationControls::prompt_callback() const {
    return make_prompt_callback(events_, delivery_);
}

// --- the start ----------------------------------------------------------------------------

void CertificationControls::_start() {
    // Every check that can refuse the run stands before `job_starting`, so a refusal leaves the
    // previous browser session with the window and the password box uncleared. A new check belongs
    // above that call too.
    if (running()) return;
    DialogService& dialogs = window_.dialogs();

    fs::path pdf_path;
    try {
        pdf_path = validate_pdf(window_.chosen_pdf().toStdString());
    } catch (const AutomationError& failure) {
        dialogs.error(&window_, QStringLiteral("Μη έγκυρο αρχείο"), QString::fromUtf8(failure.what()));
        return;
    }

    const bool fill = profiles_.fill_credentials();
    // The user name loses its surrounding spaces, but the password is kept exactly as typed, since
    // a space may be part of it.
    std::string username = trim(profiles_.username_text().toStdString());
    SecretString password = profiles_.password_text().toStdString();
    // Typed values win over the stored profile, field by field: an empty name with a typed
    // password gives the stored name and the typed password. With filling switched off, nothing is
    // required and the boxes are passed on as they are, even empty.
    if (fill) {
        if (auto stored = profiles_.selected_profile()) {
            if (username.empty()) username = stored->username;
            if (password.empty()) password = stored->password;
            // Wiped only after the password was copied out above, and also when the typed one was
            // used, so this copy of the profile does not linger in memory.
            secure_wipe(stored->password);
        }
        if (username.empty() || password.empty()) {
            dialogs.error(
                &window_, QStringLiteral("Λείπουν στοιχεία"),
                QStringLiteral("Συμπληρώστε χρήστη και κωδικό ή απενεργοποιήστε την αυτόματη συμπλήρωση."));
            return;
        }
        // Saving comes after the completeness check, so an empty name or password is never saved
        // from here. When saving returns false, the start ends with no message from this method.
        if (profiles_.remember_credentials() &&
            !profiles_._save_current_credentials_to_profile(username, password)) {
            return;
        }
    }

    const std::string browser_name = window_.browser_for_new_run();
    // From here the old session belongs to this start, which must pass it to the worker to be quit
    // there.
    BrowserSessionPtr old_session = window_.job_starting();
    window_.set_status(QStringLiteral("Εκκίνηση…"));
    window_._append_log(QStringLiteral("Ξεκίνησε η διαδικασία."));
    // The box can be emptied now because the password was already read into the local `password`.
    profiles_.clear_password();

    CertificationRequest request;
    request.pdf_path = pdf_path;
    request.username = username;
    request.password = std::move(password);
    request.fill_credentials = fill;
    request.browser_name = browser_name;
    // Captures the shared queue and not `this`: the worker calls it from its own thread, and the
    // queue stays alive as long as the request holds the callback.
    request.status = [queue = events_](const std::string& text) { queue->put({"status", text}); };
    request.prompt = prompt_callback();

    // Captures the locals by reference and moves the request away, so it may be called once only,
    // and before `_start` returns. The two functions it returns share ownership of the job, while
    // `running_job_` is a weak pointer that expires when they and the other owners are gone.
    std::function<BrowserJobRun<AutomationResult>()> make_job = [&]() -> BrowserJobRun<AutomationResult> {
        std::shared_ptr<CertificationJob> job = job_factory_(std::move(request));
        running_job_ = job;
        return {[job] { return job->run(); }, [job] { return job->browser_session(); }};
    };
    worker_ = launch_browser_job(events_, delivery_, make_job, std::move(old_session),
                                 "Κλείσιμο της προηγούμενης συνεδρίας browser πριν από τη νέα εργασία…");
    window_._update_start_button();
}

// --- the worker's events ------------------------------------------------------------------

void CertificationControls::_process_events() {
    // A question shown here is modal: the next tick is armed only after it is answered.
    drain_events(
        *events_, [this](CertificationEvent& event) { handle_event(event); },
        [this](const QString& message) { window_.report(message); });
    events_timer_->start(EVENT_INTERVAL_MS);
}

// The kind picks the branch and `get_if` then checks the payload's type. An unknown kind, or a
// payload that does not match its kind, is dropped without a message.
void CertificationControls::handle_event(CertificationEvent& event) {
    if (event.kind == "status") {
        if (const auto* text = std::get_if<std::string>(&event.payload)) window_.report(q(*text));
    } else if (event.kind == "prompt") {
        if (auto* request = std::get_if<std::shared_ptr<UiPrompt>>(&event.payload); request && *request) {
            window_._handle_prompt(*request);
        }
    } else if (event.kind == "complete") {
        if (auto* result = std::get_if<AutomationResult>(&event.payload)) handle_complete(*result);
    } else if (event.kind == "error") {
        if (auto* failure = std::get_if<JobFailure>(&event.payload)) handle_failure(*failure);
    }
}

void CertificationControls::handle_complete(AutomationResult& result) {
    std::error_code error;
    // Resolving happens in two steps so that a failure loses as little as possible. If `absolute`
    // fails, the path is empty and the job's own path is recorded below; if only
    // `weakly_canonical` fails, the absolute path is kept.
    fs::path path = fs::absolute(expand_home(path_to_utf8(result.verified_pdf)), error);
    if (!error) {
        fs::path resolved = fs::weakly_canonical(path, error);
        if (!error) path = std::move(resolved);
    }
    last_verified_pdf_ = path.empty() ? result.verified_pdf : path;
    // Both are cleared before the window is told and the message opens, so `running()` is already
    // false during these calls.
    worker_.reset();
    running_job_.reset();
    window_.job_ended(result.driver);
    window_.dialogs().information(
        &window_, QStringLiteral("Έτοιμο"),
        q(result.message) + QStringLiteral("\n\nΑρχείο:\n") + qstring_from_path(result.verified_pdf));
}

// `first` is the exception the job ended with and `second` its browser session, which may be null.
// Whether there is a session is passed to `friendly_error`, so the wording can depend on it.
void CertificationControls::handle_failure(JobFailure& failure) {
    worker_.reset();
    running_job_.reset();
    window_.job_ended(failure.second);
    const QString message = q(friendly_error(failure.first, failure.second != nullptr));
    window_.set_status(message);
    window_._append_log(QStringLiteral("Σφάλμα: ") + message);
    window_.dialogs().error(&window_, QStringLiteral("Η διαδικασία σταμάτησε"), message);
}

void CertificationControls::request_stop() {
    if (!running()) return;
    // The weak pointer may have expired if the job has just ended; then nothing happens. The
    // worker is not cleared here: that waits for the final event from the queue.
    if (const auto job = running_job_.lock()) job->request_stop();
}

void CertificationControls::abandon() {
    // The delivery has to be closed before this call, otherwise a result queued just after the
    // discard would be missed by it.
    discard_undelivered(*events_);
    if (const auto job = running_job_.lock()) job->abandon();
}

// --- the folder menu -------------------------------------------------------------------------

bool CertificationControls::_open_folder(const fs::path& folder, bool create) {
    try {
        // `weakly_canonical` accepts a path whose last parts do not exist yet, which `canonical`
        // would reject. That lets the folder be resolved first and created afterwards.
        fs::path resolved = fs::weakly_canonical(fs::absolute(expand_home(path_to_utf8(folder))));
        if (create) fs::create_directories(resolved);
        // Thrown to the handler below, so a missing folder gets the same dialog as a file system
        // error.
        if (!fs::is_directory(resolved)) throw std::runtime_error("Ο φάκελος δεν βρέθηκε.");
        window_.open_with_default_program(resolved);
        return true;
    } catch (const std::exception& failure) {
        window_.dialogs().error(&window_, QStringLiteral("Άνοιγμα φακέλου"),
                                QStringLiteral("Δεν ήταν δυνατό να ανοίξει ο φάκελος:\n\n") +
                                    qstring_from_path(folder) + QStringLiteral("\n\n") +
                                    QString::fromUtf8(failure.what()));
        return false;
    }
}

void CertificationControls::_open_source_pdf_folder() {
    const QString title = QStringLiteral("Φάκελος αρχικού PDF");
    const std::string text = trim(window_.chosen_pdf().toStdString());
    if (text.empty()) {
        window_.dialogs().information(&window_, title, QStringLiteral("Επιλέξτε πρώτα το αρχικό PDF."));
        return;
    }
    const fs::path path = expand_home(text);
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        window_.dialogs().warning(&window_, title,
                                  QStringLiteral("Το επιλεγμένο αρχικό PDF δεν βρέθηκε στον υπολογιστή."));
        return;
    }
    // Links are followed, so the folder opened is the one that really holds the file:
    // /home/link.pdf pointing to /data/a.pdf opens /data. If resolving fails, the folder of the
    // unresolved absolute path is used.
    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    _open_folder(error ? fs::absolute(path).parent_path() : resolved.parent_path(), false);
}

void CertificationControls::_open_verified_pdf_folder() {
    std::error_code error;
    std::optional<fs::path> found;
    // The remembered file may have been moved or deleted since, so it is tested each time and a
    // new search replaces it when it is gone.
    if (last_verified_pdf_ && fs::is_regular_file(*last_verified_pdf_, error))
        found = last_verified_pdf_;
    else
        found = _latest_verified_pdf();
    if (found) {
        last_verified_pdf_ = found;
        _open_folder(found->parent_path(), false);
        return;
    }
    // Created on demand, since the folder may not exist before the first certified file is saved.
    _open_folder(DOWNLOAD_DIRECTORY(), true);
    window_.set_status(
        QStringLiteral("Άνοιξε ο φάκελος βεβαιωμένων PDF. Δεν υπάρχει ακόμη αποθηκευμένο αρχείο."));
}

void CertificationControls::_open_generated_document_folder() {
    _open_folder(GENERATED_DOCUMENTS_DIRECTORY(), true);
}

}  // namespace pelora
