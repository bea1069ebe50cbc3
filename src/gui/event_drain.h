#pragma once
// Draining a worker's event queue on the GUI thread, one event at a time.
//
// An exception must never leave a timer's slot (Qt does not expect it) nor stop
// the drain: the events behind a failing one, questions that block a worker
// among them, are still handled, and the queue's timer is armed again.
#include <QString>
#include <exception>
#include <functional>

namespace pelora {

// The Greek line for the status line and the log when handling one event failed.
QString event_failure_text(const std::exception_ptr& failure);

// Handles every waiting event in arrival order. A failure of one event is
// reported (event_failure_text) and the drain goes on with the next.
template <class Queue, class Handler>
void drain_events(Queue& queue, Handler&& handle, const std::function<void(const QString&)>& report) {
    while (auto event = queue.try_get()) {
        try {
            handle(*event);
        } catch (...) {
            try {
                report(event_failure_text(std::current_exception()));
            } catch (...) {
            }
        }
    }
}

}  // namespace pelora
