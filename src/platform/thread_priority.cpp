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

void lower_this_thread_priority() {
#ifdef _WIN32
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#else
    // On Linux the nice value belongs to each thread (its kernel task id), and
    // raising it needs no privilege.
    constexpr int BACKGROUND_NICE = 10;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0 || current >= BACKGROUND_NICE) return;
    ::setpriority(PRIO_PROCESS, thread, BACKGROUND_NICE);
#endif
}

}  // namespace pelora
