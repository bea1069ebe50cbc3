#pragma once
// Long background work (a backup's export or import) runs below the window's
// priority: on two cores, work that keeps both busy would otherwise delay the
// window's event loop by tens of milliseconds at a time.
#include <future>
#include <type_traits>
#include <utility>

namespace pelora {

// Lowers the calling thread's scheduling priority for the rest of its life.
// Best effort: a refusal leaves the priority as it was.
void lower_this_thread_priority();

// The calling thread's priority, as set_this_thread_priority takes it (a
// Windows priority level; a Linux nice value).
int this_thread_priority();
// Best effort, as above; a Linux thread is never raised (that needs a privilege).
void set_this_thread_priority(int priority);

// Runs `work` on a new thread at the calling thread's priority, as
// std::async(std::launch::async) does otherwise. A Linux thread starts with
// its creator's priority anyway; a Windows thread always starts at normal
// priority, so a lowered job's helper threads would run beside the window at
// its own priority. Every thread a lowered job starts goes through here.
template <class Work>
auto async_at_caller_priority(Work work) -> std::future<std::invoke_result_t<Work&>> {
    const int priority = this_thread_priority();
    return std::async(std::launch::async, [priority, work = std::move(work)]() mutable {
        set_this_thread_priority(priority);
        return work();
    });
}

}  // namespace pelora
