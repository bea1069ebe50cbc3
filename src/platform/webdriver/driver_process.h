#pragma once
// The browser driver as a child process: found on PATH, started on a free
// loopback port that it announces itself, and ended together with everything
// it started.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/timeouts.h"

#ifndef _WIN32
#include <spawn.h>
#endif

namespace pelora {

// The first executable of that name on PATH (on Windows the name gets ".exe").
std::optional<std::filesystem::path> find_executable_on_path(const std::string& name);

// The port a driver has announced in its output so far: chromedriver and
// msedgedriver print "... started successfully on port N.", geckodriver
// "Listening on 127.0.0.1:N".
std::optional<int> announced_driver_port(std::string_view output);

#ifdef _WIN32
// One argument quoted as CommandLineToArgvW and the C runtime read it back.
std::wstring quoted_command_line_argument(const std::wstring& argument);
#else
// posix_spawn attributes of a started helper: nothing blocked, default signal
// handling, and a process group of its own (so that whatever it starts can be
// ended with it). The caller destroys them.
void init_own_group_spawn_attributes(posix_spawnattr_t& attributes);
#endif

// Whether a process with that id still runs (a zombie counts as ended). Only a
// look: nothing here ends a process by a bare id on Windows, where ids come back
// quickly; there a process is ended through a handle held from its start.
bool process_running(long pid);
#ifndef _WIN32
// Whether the process runs in that process group: a browser started by the
// driver does, while a process that later got a freed id does not.
bool process_in_group(long pid, long group);
// Asks the process to end, and kills it when it is still there after `grace`.
void end_process(long pid, Duration grace);
#endif

class DriverProcess {
public:
    // Starts the driver with its output in `log_file` (stdin closed) and waits up
    // to `limit` for its port. `temporary_directory`, when given, becomes the
    // temporary folder of the driver and of the browser it starts (POSIX: TMPDIR),
    // (Windows: TEMP and TMP), so that whatever they leave there goes with that
    // folder. DriverStartError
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
    // Windows: everything in the driver's job object is ended, and the call waits
    // (up to `grace`) until it has gone, so that its files can be removed.
    void stop(Duration grace);

    // Ends a process that the driver started (POSIX: one in its process group;
    // Windows: one in its job object, checked and ended through one handle). Any
    // other process, such as one that later got a freed id, is left alone.
    void end_started_process(long pid, Duration grace);
    // Ends the driver and whatever it started at once, from any thread, without
    // touching what the owning thread holds (the files stay for stop()).
    void end_now(Duration grace);

    // Process id of the watchdog that ends the driver, the browser and the
    // temporary folder when this program ends without stopping them (POSIX; 0
    // elsewhere or when it could not be started).
    long watchdog_pid() const { return watchdog_pid_; }

private:
    // The driver and its browser must end with this program, however it ends
    // (closing the window during a run ends it at once). POSIX: a small watchdog
    // process waits on a pipe whose only writer is this program; when the pipe
    // closes without a "done", it ends the driver's process group and removes the
    // temporary folder. Windows: a job object that kills its processes when its
    // last handle, held here, closes.
    void start_watchdog(const std::filesystem::path& temporary_directory);
    void release_watchdog();

    long pid_ = 0;
    int port_ = 0;
    bool reaped_ = false;
    long watchdog_pid_ = 0;
#ifdef _WIN32
    std::mutex handles_mutex_;  // stop() and end_now() may run on two threads
    void* process_handle_ = nullptr;
    void* job_handle_ = nullptr;
#else
    int watchdog_pipe_ = -1;
#endif
};

}  // namespace pelora
