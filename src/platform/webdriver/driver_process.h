#pragma once
// The browser driver as a child process: found on PATH, started on a free
// loopback port that it announces itself, and ended together with everything
// it started.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/timeouts.h"

namespace pelora {

// The first executable of that name on PATH (on Windows the name gets ".exe").
std::optional<std::filesystem::path> find_executable_on_path(const std::string& name);

// The port a driver has announced in its output so far: chromedriver and
// msedgedriver print "... started successfully on port N.", geckodriver
// "Listening on 127.0.0.1:N".
std::optional<int> announced_driver_port(std::string_view output);

// Whether a process with that id still runs (a zombie counts as ended).
bool process_running(long pid);
// Whether the process runs in that process group: a browser started by the
// driver does, while a process that later got a freed id does not. (Windows has
// no process groups: always true there.)
bool process_in_group(long pid, long group);
// Asks the process to end, and kills it when it is still there after `grace`.
void end_process(long pid, Duration grace);

class DriverProcess {
public:
    // Starts the driver with its output in `log_file` (stdin closed) and waits up
    // to `limit` for its port. `temporary_directory`, when given, becomes the
    // temporary folder of the driver and of the browser it starts (POSIX: TMPDIR),
    // so that whatever they leave there goes with that folder. DriverStartError
    // when it cannot be started, exits or announces nothing in time.
    DriverProcess(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const std::filesystem::path& log_file, Duration limit,
                  const std::filesystem::path& temporary_directory = {});
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    int port() const { return port_; }
    long pid() const { return pid_; }
    bool running();
    // Ends the driver: asked first, killed after `grace`. On POSIX the driver runs
    // in a process group of its own, and whatever of that group is left is killed.
    void stop(Duration grace);

private:
    long pid_ = 0;
    int port_ = 0;
    bool reaped_ = false;
#ifdef _WIN32
    void* process_handle_ = nullptr;
#endif
};

}  // namespace pelora
