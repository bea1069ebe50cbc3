/*
 * Takes one fee run from the button click to its final message. _start_eparavolo checks the
 * profile, asks for a code and a confirmation, then launches a worker. The worker reports through
 * a shared queue, which a timer on the GUI thread drains; handle_event sends each event to the
 * status line or to one of the two endings. Both endings first release the worker and the job
 * through job_ended and only then show a dialog. At most one run exists at a time, and running()
 * is the test for it.
 */
#include "gui/eparavolo_controls.h"

#include <QPushButton>
#include <QTimer>

#include "app/browser_preferences.h"
#include "app/errors.h"
#include "app/text.h"
#include "gui/colored_button.h"
#include "gui/dialog_service.h"
#include "gui/eparavolo_completion_dialog.h"
#include "gui/event_drain.h"
#include "gui/pelora_helper_app.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr int EVENT_INTERVAL_MS = 100;

EParavoloProfile trimmed(const EParavoloProfile& person) {
    // The values are given by position, so their order must match that of EParavoloProfile's
    // fields.
    return {trim(person.label), trim(person.tax_id), trim(person.last_name), trim(person.first_name),
            trim(person.father_name)};
}

}  // namespace

EParavoloControls::EParavoloControls(PeloraHelperApp& window, EParavoloJobFactory job_factory,
                                     PersonLookup person_lookup, std::shared_ptr<JobDelivery> delivery)
    : QObject(&window),
      window_(window),
      job_factory_(std::move(job_factory)),
      person_lookup_(std::move(person_lookup)),
      completion_dialog_(ask_eparavolo_completion),
      delivery_(std::move(delivery)),
      events_(std::make_shared<EParavoloEventQueue>()) {
    events_timer_ = new QTimer(this);
    // Single-shot, and started again only after a drain has finished. A handler may open a modal
    // dialog, whose own event loop would let a repeating timer start a second drain inside the
    // first.
    events_timer_->setSingleShot(true);
    connect(events_timer_, &QTimer::timeout, this, [this] { _process_eparavolo_events(); });
    events_timer_->start(EVENT_INTERVAL_MS);
}

void EParavoloControls::build(QWidget* parent) {
    eparavolo_button_ = _colored_button(parent, QStringLiteral("Έκδοση e-&Παραβόλου…"),
                                        QStringLiteral("#D97706"), QStringLiteral("#B45309"));
    eparavolo_button_->setObjectName(QStringLiteral("eparavolo_button"));
    // Stays disabled until _update_eparavolo_button first finds that a run is possible.
    eparavolo_button_->setEnabled(false);
    connect(eparavolo_button_, &QPushButton::clicked, this, [this] { _start_eparavolo(); });
}

void EParavoloControls::_update_eparavolo_button(bool fill_on, bool profile_selected) {
    if (eparavolo_button_ == nullptr) return;
    eparavolo_button_->setEnabled(fill_on && profile_selected && !running());
}

std::optional<std::string> EParavoloControls::_ask_eparavolo_completion(const UiPrompt& request) {
    return completion_dialog_(&window_, request);
}

void EParavoloControls::_start_eparavolo() {
    // Checked here too, as the method is public and can be called without the button.
    if (running()) return;
    DialogService& dialogs = window_.dialogs();

    const std::optional<EParavoloProfile> selected = person_lookup_();
    if (!selected) {
        dialogs.error(&window_, QStringLiteral("Δεν επιλέχθηκε προφίλ"),
                      QStringLiteral("Επιλέξτε πρώτα το προφίλ για το οποίο θα εκδοθεί το παράβολο."));
        return;
    }
    // The trimmed copy is the one checked, shown for confirmation and sent to the job, so all
    // three agree.
    const EParavoloProfile person = trimmed(*selected);
    const std::vector<std::string> missing = missing_eparavolo_profile_fields(person);
    if (!missing.empty()) {
        QStringList lines;
        for (const std::string& label : missing) lines << q(label);
        dialogs.error(&window_, QStringLiteral("Λείπουν στοιχεία προφίλ"),
                      QStringLiteral("Για την έκδοση e-Παραβόλου συμπληρώστε στο προφίλ:\n\n- ") +
                          lines.join(QStringLiteral("\n- ")));
        return;
    }

    const std::optional<QString> typed = dialogs.ask_text(
        &window_, QStringLiteral("Κωδικός τύπου e-Παραβόλου"),
        QStringLiteral(
            "Αν γνωρίζετε τον κωδικό τύπου, γράψτε έως 4 ψηφία.\n\nΑφήστε το πεδίο κενό για επιλογή "
            "Φορέα, Κατηγορίας και Τύπου από τις ζωντανές λίστες της επίσημης υπηρεσίας."));
    // No value means the question was cancelled and ends the attempt. An empty text is a valid
    // answer and goes on.
    if (!typed) return;
    std::string code;
    try {
        code = normalize_paravolo_code(typed->toStdString());
    } catch (const InvalidValueError& refusal) {
        dialogs.error(&window_, QStringLiteral("Μη έγκυρος κωδικός"), QString::fromUtf8(refusal.what()));
        return;
    }

    // An empty code means the choice is made from the service's lists; the confirmation names
    // whichever way applies.
    const QString mode =
        code.empty() ? QStringLiteral("τις δυναμικές λίστες") : QStringLiteral("κωδικό τύπου ") + q(code);
    const QString confirmation =
        QStringLiteral(
            "Προφίλ: %1\nΟνοματεπώνυμο: %2 %3\nΑΦΜ: %4\nΕπιλογή παραβόλου: με %5\n\n"
            "Να ανοίξει η επίσημη υπηρεσία e-Παραβόλου και να συμπληρωθούν αυτά τα "
            "στοιχεία;")
            .arg(q(person.label), q(person.last_name), q(person.first_name), q(person.tax_id), mode);
    // Up to this point nothing has been changed, so every earlier return leaves the window and its
    // kept browser as they were.
    if (!dialogs.ask_yes_no(&window_, QStringLiteral("Επιβεβαίωση στοιχείων"), confirmation)) return;

    const std::string browser_name = window_.browser_for_new_run();
    // The kept browser is closed by the worker, before the fee service's window opens.
    BrowserSessionPtr old_session = window_.job_starting();
    window_.set_status(QStringLiteral("Εκκίνηση διαδικασίας e-Παραβόλου…"));
    window_._append_log(QStringLiteral("Ξεκίνησε η προετοιμασία e-Παραβόλου."));

    EParavoloRequest request;
    request.profile = person;
    request.type_code = code;
    request.browser_name = browser_name;
    // The callback holds its own share of the queue and not this object, so the worker can still
    // post a status after these controls are gone.
    request.status = [queue = events_](const std::string& text) { queue->put({"status", text}); };
    request.prompt = window_.prompt_callback();

    // Captures the local request by reference and moves it into the factory. It may therefore be
    // called only once, and only before this method returns.
    std::function<BrowserJobRun<EParavoloResult>()> make_job = [&]() -> BrowserJobRun<EParavoloResult> {
        job_ = std::shared_ptr<EParavoloJob>(job_factory_(std::move(request)));
        // Both functions hold their own share of the job, so it stays alive for the worker even
        // after job_ is reset.
        return {[job = job_] { return job->run(); }, [job = job_] { return job->browser_session(); }};
    };
    worker_ = launch_browser_job(events_, delivery_, make_job, std::move(old_session), std::string());
    // No worker means the launch failed. The job is dropped, so that no later stop request or
    // closing can reach one that never ran.
    if (!worker_) job_.reset();
    // Needed after success and failure alike, since the buttons depend on whether a run is now
    // under way.
    window_._update_start_button();
}

void EParavoloControls::_process_eparavolo_events() {
    drain_events(
        *events_, [this](auto& event) { handle_event(event); },
        [this](const QString& message) { window_.report(message); });
    events_timer_->start(EVENT_INTERVAL_MS);
}

void EParavoloControls::handle_event(EParavoloEvent& event) {
    // The kind picks the branch and get_if checks the payload's type. An event with an unknown
    // kind or a payload that does not match is ignored.
    if (event.kind == "status") {
        if (const auto* text = std::get_if<std::string>(&event.payload)) window_.report(q(*text));
    } else if (event.kind == "complete") {
        if (auto* result = std::get_if<EParavoloResult>(&event.payload)) handle_complete(*result);
    } else if (event.kind == "error") {
        if (auto* failure = std::get_if<EParavoloFailure>(&event.payload)) handle_failure(*failure);
    }
}

void EParavoloControls::job_ended(const BrowserSessionPtr& session) {
    // The worker goes first, so running() is already false when the window hears of the end and
    // updates its own state. The session is passed on to the window and not kept here.
    worker_.reset();
    job_.reset();
    window_.job_ended(session);
}

void EParavoloControls::handle_complete(EParavoloResult& result) {
    // Comes before the message, which blocks until the user closes it; the run already counts as
    // ended by then.
    job_ended(result.driver);
    window_.dialogs().information(&window_, QStringLiteral("Ολοκλήρωση e-Παραβόλου"), q(result.message));
    if (!result.saved_pdf) return;
    // By now the PDF is saved and success has been reported, so a failure to open it is only a
    // warning that gives the path.
    try {
        window_.open_with_default_program(*result.saved_pdf);
    } catch (const std::exception& failure) {
        window_.dialogs().warning(
            &window_, QStringLiteral("Δεν άνοιξε το PDF"),
            QStringLiteral("Το PDF αποθηκεύτηκε κανονικά, αλλά δεν άνοιξε αυτόματα:\n\n") +
                qstring_from_path(*result.saved_pdf) + QStringLiteral("\n\n") +
                QString::fromUtf8(failure.what()));
    }
}

void EParavoloControls::handle_failure(EParavoloFailure& failure) {
    job_ended(failure.second);
    bool cancelled = false;
    std::string message;
    try {
        // Rethrowing is how the stored exception's type is found out. Cancellation has to be
        // caught before the general case, because it keeps its own text and ends in an information
        // box instead of an error.
        if (failure.first) std::rethrow_exception(failure.first);
    } catch (const EParavoloCancelled& cancel) {
        cancelled = true;
        message = cancel.what();
    } catch (...) {
        // The second argument tells friendly_error whether a browser session came back with the
        // failure.
        message = friendly_error(std::current_exception(), failure.second != nullptr);
    }
    const QString text = q(message);
    window_.set_status(text);
    window_._append_log(QStringLiteral("e-Παράβολο: ") + text);
    if (cancelled) {
        window_.dialogs().information(&window_, QStringLiteral("Ακύρωση e-Παραβόλου"), text);
    } else {
        window_.dialogs().error(&window_, QStringLiteral("Η διαδικασία σταμάτησε"), text);
    }
}

void EParavoloControls::request_stop() {
    if (running() && job_) job_->request_stop();
}

void EParavoloControls::abandon() {
    discard_undelivered(*events_);
    if (!running() || !job_) return;
    // The closing work takes its own share of the job, which thus outlives these controls if the
    // window is destroyed first. Exceptions stop inside the function, as no result of it is
    // reported.
    start_closing_work([job = job_] {
        try {
            job->end_browser_now();
        } catch (...) {
        }
    });
}

}  // namespace pelora
