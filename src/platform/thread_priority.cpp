/*
 * Reads and lowers the calling thread's priority, as a priority level on Windows and a nice value
 * on Linux. The Linux code addresses the thread by its kernel id, and lowering goes through the
 * same setter that declines to raise.
 */
#include "platform/thread_priority.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace pelora {

#ifndef _WIN32
namespace {
id_t this_thread_id() { return static_cast<id_t>(::syscall(SYS_gettid)); }
}  // namespace
#endif

void lower_this_thread_priority() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // On Linux the nice value belongs to each thread (its kernel task id), and
    // raising it needs no privilege.
    constexpr int BACKGROUND_NICE = 10;
    set_this_thread_priority(BACKGROUND_NICE);
#endif
}

int this_thread_priority() {
#ifdef _WIN32
    const int priority = GetThreadPriority(GetCurrentThread());
    return priority == THREAD_PRIORITY_ERROR_RETURN ? THREAD_PRIORITY_NORMAL : priority;
#else
    // -1 is both a valid nice value and the error result, so only errno, cleared first, tells them
    // apart.
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, this_thread_id());
    return errno != 0 ? 0 : current;
#endif
}

void set_this_thread_priority(int priority) {
#ifdef _WIN32
    if (GetThreadPriority(GetCurrentThread()) != priority) SetThreadPriority(GetCurrentThread(), priority);
#else
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, this_thread_id());
    // A larger nice value means a lower priority: a thread at 10 asked for 0 stays at 10.
    if (errno != 0 || current >= priority) return;
    ::setpriority(PRIO_PROCESS, this_thread_id(), priority);
#endif
}

}  // namespace pelora
