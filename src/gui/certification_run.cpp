/*
 * Runs a certification job on a background thread and makes sure its browser session ends up with
 * the window or is quit. The worker's delivery and the window's closing take the same mutex. An
 * outcome is therefore either queued before the closing drain, which quits its browser, or it
 * finds `window_closed` set and the worker quits the browser itself.
 */
#include "gui/certification_run.h"

#include <string>
#include <utility>
#include <variant>

namespace pelora {

namespace {

// Accepts null and swallows every exception, because callers still have clean-up to finish after
// it, such as the rest of the queue.
void quit_quietly(const BrowserSessionPtr& session) {
    if (!session) return;
    try {
        session->quit();
    } catch (...) {
    }
}

// Puts the event on the queue, or quits its browser when the window is gone.
void deliver(CertificationEventQueue& events, CertificationDelivery& delivery, CertificationEvent event,
             const BrowserSessionPtr& session) {
    {
        // Testing the flag and queueing must happen under one lock, or the window could close
        // between them. The lock is released before the browser is quit, so a slow quit does not
        // hold up the closing window.
        std::lock_guard lock(delivery.mutex);
        if (!delivery.window_closed) {
            events.put(std::move(event));
            return;
        }
    }
    quit_quietly(session);
}

}  // namespace

std::unique_ptr<CertificationJob> make_certification_job(CertificationRequest request,
                                                         const CertificationRunSettings& settings,
                                                         const CandidatePortalFactory& portal_factory) {
    return std::make_unique<PeloraCertificationJob>(std::move(request), settings,
                                                    portal_factory ? portal_factory() : nullptr);
}

WorkerHandle start_certification_worker(std::shared_ptr<CertificationEventQueue> events,
                                        std::shared_ptr<CertificationDelivery> delivery,
                                        std::shared_ptr<CertificationJob> job,
                                        BrowserSessionPtr old_session) {
    return start_background_worker([events = std::move(events), delivery = std::move(delivery),
                                    job = std::move(job), old_session = std::move(old_session)]() mutable {
        if (old_session) {
            events->put(
                {"status",
                 std::string("Κλείσιμο της προηγούμενης συνεδρίας browser πριν από τη νέα εργασία…")});
            quit_quietly(old_session);
            old_session.reset();
        }
        try {
            AutomationResult result = job->run();
            // Copied before the result is moved into the event, since `deliver` needs the session
            // separately when it cannot queue.
            BrowserSessionPtr session = result.driver;
            deliver(*events, *delivery, {"complete", std::move(result)}, session);
        } catch (...) {
            BrowserSessionPtr session;
            try {
                // Asking for the session may itself throw; it then stays null. `current_exception`
                // below still gives the job's own error, as the inner handler has ended by then.
                session = job->browser_session();
            } catch (...) {
            }
            deliver(*events, *delivery, {"error", CertificationFailure{std::current_exception(), session}},
                    session);
        }
    });
}

void abandon_certification(CertificationEventQueue& events, CertificationDelivery& delivery,
                           const std::weak_ptr<CertificationJob>& running_job) {
    std::lock_guard lock(delivery.mutex);
    delivery.window_closed = true;
    // Waiting questions are answered with `monostate`, meaning no answer, so a worker blocked on
    // one can go on.
    while (auto event = events.try_get()) {
        if (auto* result = std::get_if<AutomationResult>(&event->payload)) quit_quietly(result->driver);
        if (auto* failure = std::get_if<CertificationFailure>(&event->payload)) quit_quietly(failure->second);
        if (auto* question = std::get_if<std::shared_ptr<UiPrompt>>(&event->payload); question && *question) {
            (*question)->complete(std::monostate{});
        }
    }
    if (const auto job = running_job.lock()) job->abandon();
}

}  // namespace pelora
