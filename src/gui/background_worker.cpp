#include "gui/background_worker.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace pelora {

std::atomic<int>& detail::running_background_workers() {
    static std::atomic<int> count{0};
    return count;
}

std::atomic<int>& detail::pending_closing_work() {
    static std::atomic<int> count{0};
    return count;
}

bool background_workers_running() { return detail::running_background_workers().load() > 0; }

bool closing_work_pending() { return detail::pending_closing_work().load() > 0; }

int end_program(int exit_code) {
    // A quit ends its driver and browser within about half a minute even when
    // they hang (the session's own limits); past that they are left to the system.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (closing_work_pending() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (background_workers_running()) std::quick_exit(exit_code);
    return exit_code;
}

}  // namespace pelora
