// Not a test: a program that starts a browser session, prints what it started
// and ends without quitting it, the way the product ends when its window is
// closed during a run. The lifecycle test checks that nothing outlives it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "browser_harness.h"
#include "platform/webdriver/remote_webdriver.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const auto session = std::dynamic_pointer_cast<pelora::RemoteWebDriver>(
        pelora::test::start_test_browser(std::filesystem::path(argv[1])));
    if (!session) return 3;
    std::printf("%ld %ld %s\n", session->driver_process_id(), session->browser_process_id(),
                session->browser_user_data_directory().c_str());
    std::fflush(stdout);
    std::_Exit(0);  // no destructor runs, as after std::quick_exit
}
