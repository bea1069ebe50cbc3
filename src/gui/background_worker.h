#pragma once
// Background workers of the window: plain threads that are never joined. The
// window asks a worker's handle whether it still runs; when the event loop has
// ended while one still runs, the program ends at once (end_program).
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace pelora {

namespace detail {
std::atomic<int>& running_background_workers();
}

class WorkerHandle {
public:
    explicit WorkerHandle(std::shared_ptr<const std::atomic<bool>> alive) : alive_(std::move(alive)) {}
    // True until the work has returned or thrown.
    bool running() const { return alive_->load(); }

private:
    std::shared_ptr<const std::atomic<bool>> alive_;
};

// Runs `work` (a callable that may own move-only state) on a detached thread.
// Exceptions must not leave `work`; the workers catch and report their own.
template <class Work>
WorkerHandle start_background_worker(Work work) {
    auto alive = std::make_shared<std::atomic<bool>>(true);
    ++detail::running_background_workers();
    try {
        std::thread([alive, work = std::move(work)]() mutable {
            struct Finished {
                std::atomic<bool>& flag;
                ~Finished() {
                    flag.store(false);
                    --detail::running_background_workers();
                }
            } finished{*alive};
            // The work and everything it owns (a job, its browser session) are
            // destroyed before the worker counts as ended: a program that ends
            // normally once no worker runs never cuts a session's teardown short.
            Work owned = std::move(work);
            owned();
        }).detach();
    } catch (...) {
        alive->store(false);
        --detail::running_background_workers();
        throw;
    }
    return WorkerHandle(alive);
}

// Whether any background worker still runs.
bool background_workers_running();

namespace detail {
std::atomic<int>& pending_closing_work();
}

// Runs `work`, which ends something (a browser session, a driver), on a
// background worker, so that no thread that must stay responsive waits for a
// browser or driver that hangs. The program's end waits a bounded time for
// such work still under way (end_program). Exceptions must not leave `work`.
template <class Work>
void start_closing_work(Work work) {
    ++detail::pending_closing_work();
    struct Pending {
        ~Pending() { --detail::pending_closing_work(); }
    };
    auto pending = std::make_shared<Pending>();
    try {
        start_background_worker([work, pending]() mutable { work(); });
    } catch (...) {
        work();  // no thread could be started: it is done here instead
    }
}

// Quits `session` in the background (start_closing_work); a failure to quit is ignored.
template <class Session>
void quit_in_background(std::shared_ptr<Session> session) {
    if (!session) return;
    start_closing_work([session]() mutable {
        try {
            session->quit();
        } catch (...) {
        }
        session.reset();
    });
}

// Whether closing work is still under way.
bool closing_work_pending();

// The program's exit once the event loop has returned: closing work still
// under way gets a bounded time to end; then, with a worker still running, the
// process ends at once instead of destroying what the worker may still use;
// otherwise the exit code is returned for a normal exit.
int end_program(int exit_code);

}  // namespace pelora
