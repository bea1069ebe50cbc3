#pragma once
// The user's request to stop a browser run. The window asks from its own
// thread; the run notices it in every polling wait and pause of its worker
// thread, and the run's browser session cuts short the command it is sending.
//
// A run installs its RunStop on its worker thread (RunStopScope) for as long as
// it runs, so that every wait and pause of the thread sees it without each step
// passing it along.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "app/timeouts.h"

namespace pelora {

inline constexpr const char* RUN_STOPPED_TEXT = "Η διαδικασία διακόπηκε από τον χρήστη.";

// The run ended because the user stopped it. Neither an AutomationError nor a
// browser error: no step's fallback (a retry, a question to the user) takes it.
class RunStoppedError : public std::runtime_error {
public:
    // `outcome`: what the run's last action did, told after the stop text.
    explicit RunStoppedError(const std::string& outcome = {})
        : std::runtime_error(outcome.empty() ? std::string(RUN_STOPPED_TEXT)
                                             : std::string(RUN_STOPPED_TEXT) + " " + outcome) {}
};

class RunStop {
public:
    // Called with true when a stop takes effect (to cut short what the run is
    // blocked in, such as a browser command) and with false when the run ends.
    using Interrupter = std::function<void(bool)>;

    // Any thread. A second request changes nothing.
    void request();
    bool requested() const;
    // Throws RunStoppedError when a stop has taken effect (requested, not held back).
    void throw_if_stopped() const;
    // Sleeps `length`, or less when a stop takes effect meanwhile; then throw_if_stopped().
    void sleep_for(Duration length) const;

    void set_interrupter(Interrupter interrupter);
    // The run has ended: the interrupter is told (false) and dropped.
    void release_interrupter();

    // While one lives, a request is remembered but takes no effect: the run has
    // sent an action whose result it must still read (a final submission). At
    // its end, a request made meanwhile takes effect. Created while a stop has
    // already taken effect, it throws RunStoppedError: the action is not sent.
    class HoldBack {
    public:
        explicit HoldBack(RunStop* stop);
        ~HoldBack();
        HoldBack(const HoldBack&) = delete;
        HoldBack& operator=(const HoldBack&) = delete;

    private:
        RunStop* stop_;
    };

private:
    bool stopped_locked() const { return requested_ && held_back_ == 0; }
    void take_effect_locked(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    mutable std::condition_variable woken_;
    bool requested_ = false;
    int held_back_ = 0;
    Interrupter interrupter_;
};

// The stop of the run that this thread works for; nullptr outside a run.
RunStop* current_run_stop();

// Installs a run's stop on this thread for the scope's lifetime.
class RunStopScope {
public:
    explicit RunStopScope(RunStop* stop);
    ~RunStopScope();
    RunStopScope(const RunStopScope&) = delete;
    RunStopScope& operator=(const RunStopScope&) = delete;

private:
    RunStop* previous_;
};

// A fixed pause of a run: stopped early, with RunStoppedError, by a stop.
void run_pause(Duration length);

}  // namespace pelora
