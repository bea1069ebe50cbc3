#include "gui/background_worker.h"

#include <cstdlib>

namespace pelora {

std::atomic<int>& detail::running_background_workers() {
    static std::atomic<int> count{0};
    return count;
}

bool background_workers_running() { return detail::running_background_workers().load() > 0; }

int end_program(int exit_code) {
    if (background_workers_running()) std::quick_exit(exit_code);
    return exit_code;
}

}  // namespace pelora
