// The driver process on Windows, held by handle: started with its arguments and
// temporary folder intact, its children ended with it through its job object,
// and a process outside the job (one that could now hold an old id) left alone.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "app/path_text.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/private_directory.h"
#include "platform/webdriver/webdriver_errors.h"
#include "windows_check.h"

namespace fs = std::filesystem;
using namespace pelora;
using namespace pelora_windows_check;
using namespace std::chrono_literals;

namespace {

fs::path fake_driver() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / L"fake_driver.exe";
}

// The "NAME=value" lines of the fake driver's log; CHILD lines numbered.
std::map<std::string, std::string> reports(const fs::path& log) {
    // A log that is missing or still empty gives an empty map, so callers can poll with this while
    // the process is starting.
    std::map<std::string, std::string> values;
    std::ifstream in(log, std::ios::binary);
    std::string line;
    int children = 0;
    while (std::getline(in, line)) {
        // The file is read in binary mode, so the carriage return of a Windows line end has to be
        // cut off here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        std::string name = line.substr(0, equals);
        // The pids arrive under one repeated name: CHILD=120 and then CHILD=124 become CHILD1=120
        // and CHILD2=124. Other repeated names keep the last value.
        if (name == "CHILD") name += std::to_string(++children);
        values[name] = line.substr(equals + 1);
    }
    return values;
}

// A process watched through a handle this object closes. A null handle counts neither as running
// nor as ended, so a process that could not be opened fails both kinds of check instead of passing
// one by accident.
struct Process {
    HANDLE handle = nullptr;
    long pid = 0;
    bool running() const { return handle != nullptr && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT; }
    bool ends_within(DWORD milliseconds) const {
        return handle != nullptr && WaitForSingleObject(handle, milliseconds) == WAIT_OBJECT_0;
    }
    ~Process() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

Process opened(const std::string& pid_text) {
    Process process;
    process.pid = std::atol(pid_text.c_str());
    // While this handle is open Windows does not give the id to another process, so later checks
    // are about this very process. It has to be opened while the process is still alive.
    process.handle = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(process.pid));
    return process;
}

// A process of this test, outside every job of a driver.
Process unrelated_process() {
    const std::wstring executable = fake_driver().wstring();
    // CreateProcessW may write into the command line, hence a modifiable string; the quotes keep a
    // path with spaces as one argument.
    std::wstring command = L"\"" + executable + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Process process;
    if (CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                       nullptr, &startup, &info)) {
        CloseHandle(info.hThread);
        process.handle = info.hProcess;
        process.pid = static_cast<long>(info.dwProcessId);
    }
    return process;
}

void driver_and_children_held_by_handle(const fs::path& root) {
    const fs::path temporary = root / L"Προσωρινά του Γιώργου";
    fs::create_directories(temporary);
    // Inner quotes, spaces and a trailing backslash are the hard cases of Windows quoting: a
    // backslash before the closing quote would escape it unless doubled.
    const std::string argument = "Γιώργος \"σε εισαγωγικά\" C:\\Φάκελος με κενά\\";
    Process unrelated = unrelated_process();
    CHECK(unrelated.running());
    {
        DriverProcess driver(fake_driver(), {"--port=0", argument}, root / "driver.log", 20s, temporary);
        // Port 0 was asked for and 4444 is expected, so the value cannot simply be the one passed
        // in.
        CHECK(driver.port() == 4444);
        auto values = reports(root / "driver.log");
        CHECK(values["TEMP"] == path_to_utf8(temporary));
        CHECK(values["ARGUMENT"] == argument);
        // Both children are opened before anything is ended, so their handles can still tell an
        // ended process from a reused id.
        Process browser = opened(values["CHILD1"]);
        Process helper = opened(values["CHILD2"]);
        CHECK(browser.running() && helper.running());

        // Asked to end an id it did not start, the driver leaves that process alone.
        driver.end_started_process(unrelated.pid, 1s);
        CHECK(unrelated.running());
        // Its own browser it ends, and only that.
        driver.end_started_process(browser.pid, 5s);
        CHECK(browser.ends_within(5000));
        CHECK(helper.running() && driver.running());

        // The helper was never ended by its own id, so its end below has to come from stopping the
        // driver.
        driver.stop(5s);
        CHECK(!driver.running());
        CHECK(helper.ends_within(5000));
    }
    // Checked after the block, so the driver's destructor has run as well and must also have
    // spared this process.
    CHECK(unrelated.running());
    TerminateProcess(unrelated.handle, 0);
}

void ended_at_once_from_another_thread(const fs::path& root) {
    DriverProcess driver(fake_driver(), {"--port=0", "x"}, root / "driver-now.log", 20s, root);
    Process browser = opened(reports(root / "driver-now.log")["CHILD1"]);
    // Joined at once, so the thread is done with the driver before this one uses it again.
    std::thread([&] { driver.end_now(1s); }).join();
    CHECK(browser.ends_within(5000));
    // The driver may take a moment to be seen as ended, so it is polled for up to five seconds.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (driver.running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    CHECK(!driver.running());
}

// A constructor that throws gets no destructor call, so the children must already have been ended
// by the time the error arrives. The 5 s start limit has to be kept to within 15 s in total, which
// leaves 10 s for the cleanup and a slow machine.
void silent_driver_fails_to_start_and_leaves_nothing(const fs::path& root) {
    const auto started = std::chrono::steady_clock::now();
    bool refused = false;
    try {
        DriverProcess driver(fake_driver(), {"silent"}, root / "silent.log", 5s, root);
    } catch (const DriverStartError&) {
        refused = true;
    }
    CHECK(refused);
    CHECK(std::chrono::steady_clock::now() - started < 15s);
    auto values = reports(root / "silent.log");
    // The pid must have been logged: an empty text would turn into id 0 and say nothing about a
    // child.
    CHECK(!values["CHILD1"].empty() && !process_running(std::atol(values["CHILD1"].c_str())));
    CHECK(!values["CHILD2"].empty() && !process_running(std::atol(values["CHILD2"].c_str())));
}

// With another inheritable handle open in this program (a second driver's log,
// say), the driver gets its own log and nothing else.
void driver_inherits_its_log_alone(const fs::path& root) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE probe =
        CreateFileW((root / L"probe.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(probe != INVALID_HANDLE_VALUE);
    // An inherited handle has the same value in the child, so the number alone lets the child look
    // for it.
    const std::string number = std::to_string(reinterpret_cast<std::uintptr_t>(probe));

    // The probe itself works: a process started the ordinary way, inheriting, sees it.
    {
        const std::wstring executable = fake_driver().wstring();
        std::wstring command = L"\"" + executable + L"\" --port=0 x " + wide(number);
        SECURITY_ATTRIBUTES log_inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE log = CreateFileW((root / L"plain.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &log_inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = log;
        startup.hStdError = log;
        PROCESS_INFORMATION info{};
        // With inheritance on and no handle list, the child receives every inheritable handle,
        // here the log and the probe.
        CHECK(CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                             nullptr, nullptr, &startup, &info));
        CloseHandle(log);
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (reports(root / "plain.log")["READY"].empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        CHECK(reports(root / "plain.log")["HANDLE"] == "inherited");
        // This process was started without a DriverProcess, so the test has to end it itself.
        TerminateProcess(info.hProcess, 0);
        WaitForSingleObject(info.hProcess, 5000);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    {
        DriverProcess driver(fake_driver(), {"--port=0", "x", number}, root / "listed.log", 20s, root);
        // Same program and same handle number as above; the different answer comes from how
        // DriverProcess starts it.
        CHECK(reports(root / "listed.log")["HANDLE"] == "not inherited");
        driver.stop(5s);
    }
    // The probe stays open until here; closed earlier, it could not have been inherited and the
    // check above would prove nothing.
    CloseHandle(probe);
}

// Session folders are hidden; a driver's working folder whose claim was let go
// (its program ended) is removed by the next sweep, a claimed one is kept, and
// one without a lock file yet (being made) is left alone.
void folders_hidden_and_abandoned_ones_removed(const fs::path& root) {
    const fs::path session = create_private_directory(root, ".pelora-session-", FolderVisibility::hidden);
    const fs::path shown = create_private_directory(root, "shown-");
    CHECK((GetFileAttributesW(session.c_str()) & FILE_ATTRIBUTE_HIDDEN) != 0);
    CHECK((GetFileAttributesW(shown.c_str()) & FILE_ATTRIBUTE_HIDDEN) == 0);

    const std::string prefix = "pelora-webdriver-";
    const fs::path live = create_private_directory(root, prefix);
    FolderClaim claim(live);
    CHECK(claim.held());
    const fs::path left = create_private_directory(root, prefix);
    { FolderClaim ended(left); }
    // A file inside makes the sweep remove a folder that is not empty.
    std::ofstream(left / "driver.log") << "left behind";
    const fs::path unclaimed = create_private_directory(root, prefix);

    // Three folders carry the prefix, one claimed, one let go and one never claimed, and only the
    // second counts. The session and shown folders have other prefixes.
    CHECK(remove_abandoned_private_directories(root, prefix) == 1);
    CHECK(fs::exists(live) && !fs::exists(left) && fs::exists(unclaimed));
    claim.release();
    // The same sweep now takes the folder it spared before, so the claim alone had protected it.
    CHECK(remove_abandoned_private_directories(root, prefix) == 1);
    CHECK(!fs::exists(live) && fs::exists(unclaimed));
}

}  // namespace

int main() {
    CHECK(ansi_code_page_is_western());
    const fs::path root(scratch_folder(L"driver"));
    try {
        // An exception in one check skips those after it, but the scratch folder is still removed
        // and the result reported.
        driver_and_children_held_by_handle(root);
        ended_at_once_from_another_thread(root);
        silent_driver_fails_to_start_and_leaves_nothing(root);
        driver_inherits_its_log_alone(root);
        folders_hidden_and_abandoned_ones_removed(root);
    } catch (const std::exception& failure) {
        // A negated string literal is false, so this check fails whenever it is reached.
        CHECK(!"unexpected exception");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return finish("driver_process_windows_test");
}
