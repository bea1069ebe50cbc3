#pragma once
// The window's two browser jobs, the certification and the e-fee run, start and
// end the same way. A background worker first quits the browser session that
// the window handed over, then runs the job and delivers ("complete", result)
// or ("error", JobFailure) to the job's queue. A job that cannot even be made
// or started is reported the same way. Once the window has closed nothing is
// delivered any more: the job's browser is quit instead, so none is left open
// with nobody to close it.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/browser_session.h"
#include "app/event_queue.h"
#include "app/ui_prompt.h"
#include "gui/background_worker.h"

namespace pelora {

// The failure of a job, and its browser session (none when no browser was opened).
using JobFailure = std::pair<std::exception_ptr, BrowserSessionPtr>;

// Whether results and questions may still reach the window. Workers deliver and
// the window closes under the same lock, so a result is either shown or its
// browser quit, never dropped with the browser left open.
struct JobDelivery {
    std::mutex mutex;
    bool window_closed = false;

    // Under the lock: no delivery after this.
    void close_window() {
        std::lock_guard lock(mutex);
        window_closed = true;
    }
};

// Quits the session; a failure to quit is ignored.
void quit_quietly(const BrowserSessionPtr& session);

// A job as its worker runs it.
template <class Result>
struct BrowserJobRun {
    std::function<Result()> run;                         // the result (with its `driver`) or throws
    std::function<BrowserSessionPtr()> browser_session;  // the job's browser, read after a failure
};

namespace detail {

template <class Event>
void deliver(EventQueue<Event>& events, JobDelivery& delivery, Event event,
             const BrowserSessionPtr& session) {
    {
        std::lock_guard lock(delivery.mutex);
        if (!delivery.window_closed) {
            events.put(std::move(event));
            return;
        }
    }
    quit_quietly(session);
}

}  // namespace detail

// Makes the job with `make_job` and runs it on a background worker, after
// quitting `old_session` there (announced by a "status" event with
// `closing_status` unless that is empty). Nothing when the job could not be
// made or its worker not started: the failure is then on the queue already.
template <class Event, class Result>
std::optional<WorkerHandle> launch_browser_job(std::shared_ptr<EventQueue<Event>> events,
                                               std::shared_ptr<JobDelivery> delivery,
                                               const std::function<BrowserJobRun<Result>()>& make_job,
                                               BrowserSessionPtr old_session, std::string closing_status) {
    try {
        BrowserJobRun<Result> job = make_job();
        return start_background_worker([events, delivery, job = std::move(job), old_session,
                                        closing_status = std::move(closing_status)]() mutable {
            if (old_session) {
                if (!closing_status.empty()) events->put(Event{"status", closing_status});
                quit_quietly(old_session);
                old_session.reset();
            }
            try {
                Result result = job.run();
                BrowserSessionPtr session = result.driver;
                detail::deliver(*events, *delivery, Event{"complete", std::move(result)}, session);
            } catch (...) {
                BrowserSessionPtr session;
                try {
                    session = job.browser_session();
                } catch (...) {
                }
                detail::deliver(*events, *delivery,
                                Event{"error", JobFailure{std::current_exception(), session}}, session);
            }
        });
    } catch (...) {
        quit_in_background(std::move(old_session));
        events->put(Event{"error", JobFailure{std::current_exception(), nullptr}});
        return std::nullopt;
    }
}

// GUI thread, once the window has closed (JobDelivery::close_window): every
// browser session still waiting in `events` is quit (in the background) and
// every waiting question answered with nothing.
template <class Event>
void discard_undelivered(EventQueue<Event>& events) {
    while (auto event = events.try_get()) {
        std::visit(
            [](auto& payload) {
                using Payload = std::decay_t<decltype(payload)>;
                if constexpr (std::is_same_v<Payload, JobFailure>) {
                    quit_in_background(std::move(payload.second));
                } else if constexpr (std::is_same_v<Payload, std::shared_ptr<UiPrompt>>) {
                    if (payload) payload->complete(std::monostate{});
                } else if constexpr (requires { payload.driver; }) {
                    quit_in_background(std::move(payload.driver));
                }
            },
            event->payload);
    }
}

// The text of a failure for the user: an AutomationError's own text, the
// time-out text, or the general text, which says that the browser stayed open
// only when one did (`browser_open`).
std::string friendly_error(const std::exception_ptr& failure, bool browser_open = true);

}  // namespace pelora
