/*
 * Passes a stop request between threads through a mutex-guarded flag and a count of holds. The
 * stop takes effect when the flag is set and the count is zero, whichever comes last, which wakes
 * sleepers and calls the interrupter. A thread-local pointer lets run_pause find the stop of its
 * own thread.
 */
#include "app/run_stop.h"

#include <thread>
#include <utility>

namespace pelora {

namespace {
thread_local RunStop* this_threads_stop = nullptr;
}  // namespace

// Releases the caller's lock, so callers touch no guarded member afterwards. The interrupter is
// copied first because it may be replaced once the mutex is free, and it runs unlocked so that it
// can call back into this object.
void RunStop::take_effect_locked(std::unique_lock<std::mutex>& lock) {
    woken_.notify_all();
    Interrupter interrupter = interrupter_;
    lock.unlock();
    if (interrupter) interrupter(true);
}

void RunStop::request() {
    std::unique_lock lock(mutex_);
    if (requested_) return;
    requested_ = true;
    if (held_back_ == 0) take_effect_locked(lock);
}

bool RunStop::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

void RunStop::throw_if_stopped() const {
    std::lock_guard lock(mutex_);
    if (stopped_locked()) throw RunStoppedError();
}

void RunStop::sleep_for(Duration length) const {
    {
        std::unique_lock lock(mutex_);
        woken_.wait_for(lock, length, [this] { return stopped_locked(); });
    }
    throw_if_stopped();
}

void RunStop::set_interrupter(Interrupter interrupter) {
    std::unique_lock lock(mutex_);
    interrupter_ = std::move(interrupter);
    // Without this, an interrupter set after the stop took effect would not hear of it.
    if (stopped_locked()) take_effect_locked(lock);
}

void RunStop::release_interrupter() {
    Interrupter interrupter;
    {
        std::lock_guard lock(mutex_);
        interrupter = std::exchange(interrupter_, nullptr);
    }
    if (interrupter) interrupter(false);
}

RunStop::HoldBack::HoldBack(RunStop* stop) : stop_(stop) {
    if (stop_ == nullptr) return;
    std::lock_guard lock(stop_->mutex_);
    if (stop_->stopped_locked()) throw RunStoppedError();
    ++stop_->held_back_;
}

RunStop::HoldBack::~HoldBack() {
    if (stop_ == nullptr) return;
    std::unique_lock lock(stop_->mutex_);
    // Holds nest: ending one of two leaves the count at 1, and a remembered request keeps waiting.
    --stop_->held_back_;
    if (stop_->stopped_locked()) stop_->take_effect_locked(lock);
}

RunStop* current_run_stop() { return this_threads_stop; }

RunStopScope::RunStopScope(RunStop* stop) : previous_(std::exchange(this_threads_stop, stop)) {}

RunStopScope::~RunStopScope() { this_threads_stop = previous_; }

void run_pause(Duration length) {
    if (RunStop* stop = current_run_stop()) {
        stop->sleep_for(length);
    } else {
        std::this_thread::sleep_for(length);
    }
}

}  // namespace pelora
