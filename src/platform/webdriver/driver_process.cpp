#include "platform/webdriver/driver_process.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/path_text.h"
#include "platform/webdriver/webdriver_errors.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace pelora {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::optional<int> digits_at(std::string_view text, std::size_t at) {
    int value = 0;
    std::size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at < 6) {
        value = value * 10 + (text[end] - '0');
        ++end;
    }
    if (end == at || value <= 0 || value > 65535) return std::nullopt;
    return value;
}

std::string read_log(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The last lines of a driver's output, for the error that reports a failed start.
std::string tail(const std::string& text) {
    constexpr std::size_t keep = 600;
    return text.size() <= keep ? text : text.substr(text.size() - keep);
}

}  // namespace

std::optional<fs::path> find_executable_on_path(const std::string& name) {
#ifdef _WIN32
    // Read wide: a folder with a Greek name would not survive the ANSI code page.
    const wchar_t* path = _wgetenv(L"PATH");
    const wchar_t separator = L';';
    const fs::path file = path_from_utf8(name + ".exe");
#else
    const char* path = std::getenv("PATH");
    const char separator = ':';
    const fs::path file = path_from_utf8(name);
#endif
    if (path == nullptr) return std::nullopt;
    std::basic_string_view<fs::path::value_type> rest(path);
    while (true) {
        const auto end = rest.find(separator);
        const auto folder = rest.substr(0, end);
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / file;
            std::error_code error;
            if (fs::is_regular_file(candidate, error)) {
#ifdef _WIN32
                return candidate;
#else
                if (access(candidate.c_str(), X_OK) == 0) return candidate;
#endif
            }
        }
        if (end == rest.npos) break;
        rest.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<int> announced_driver_port(std::string_view output) {
    constexpr std::string_view chromium_marker = "started successfully on port ";
    if (const auto at = output.find(chromium_marker); at != std::string_view::npos) {
        return digits_at(output, at + chromium_marker.size());
    }
    constexpr std::string_view gecko_marker = "Listening on ";
    if (const auto at = output.find(gecko_marker); at != std::string_view::npos) {
        const auto line_end = output.find('\n', at);
        const std::string_view line =
            output.substr(at, line_end == std::string_view::npos ? line_end : line_end - at);
        const auto colon = line.rfind(':');
        if (colon != std::string_view::npos) return digits_at(line, colon + 1);
    }
    return std::nullopt;
}

#ifndef _WIN32

bool process_running(long pid) {
    if (pid <= 0 || kill(static_cast<pid_t>(pid), 0) != 0) return false;
    // A zombie still answers kill(0) until its parent reaps it.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

namespace {

// Whether a process of that group is still running; zombies are ended
// processes whose parent has not collected them yet (an orphaned browser
// process under an init that does not reap) and do not count.
bool group_has_running_process(pid_t group) {
    if (kill(-group, 0) != 0) return false;
    std::error_code error;
    for (fs::directory_iterator entry("/proc", error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid pgrp ...": the name may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        char state = 0;
        long parent = 0;
        long process_group = 0;
        if (!(fields >> state >> parent >> process_group)) continue;
        if (process_group == group && state != 'Z' && state != 'X') return true;
    }
    // Without /proc, a group that still takes signals counts as running.
    return error.value() != 0;
}

}  // namespace

void init_own_group_spawn_attributes(posix_spawnattr_t& attributes) {
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

bool process_in_group(long pid, long group) {
    return pid > 0 && group > 0 && getpgid(static_cast<pid_t>(pid)) == static_cast<pid_t>(group);
}

void end_process(long pid, Duration grace) {
    if (!process_running(pid)) return;
    kill(static_cast<pid_t>(pid), SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + grace;
    while (process_running(pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    if (process_running(pid)) kill(static_cast<pid_t>(pid), SIGKILL);
}

DriverProcess::DriverProcess(const fs::path& executable, const std::vector<std::string>& arguments,
                             const fs::path& log_file, Duration limit, const fs::path& temporary_directory) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view variable(*entry);
        if (temporary_directory.empty() ||
            !(variable.starts_with("TMPDIR=") || variable.starts_with("BREAKPAD_DUMP_LOCATION=")))
            variables.emplace_back(*entry);
    }
    if (!temporary_directory.empty()) {
        variables.push_back("TMPDIR=" + temporary_directory.string());
        // Chromium's crash reporter keeps its reports in the person's own
        // configuration folder whatever the session's profile folder is; they go
        // into the session's folder too. (Its switch that turns the reporter off
        // makes the browser hang on setting the download folder.)
        variables.push_back("BREAKPAD_DUMP_LOCATION=" + temporary_directory.string());
    }
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    const int log = open(log_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) throw DriverStartError("cannot create the driver log " + log_file.string());

    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, log, 1);
    posix_spawn_file_actions_adddup2(&actions, log, 2);
    posix_spawnattr_t attributes;
    init_own_group_spawn_attributes(attributes);  // own group: ending it ends what the driver started

    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(log);
    if (spawned != 0) throw DriverStartError("cannot start " + executable.string());
    pid_ = child;
    start_watchdog(temporary_directory);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto port = announced_driver_port(read_log(log_file))) {
            port_ = *port;
            return;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            reaped_ = true;
            release_watchdog();
            throw DriverStartError(executable.filename().string() +
                                   " ended at start: " + tail(read_log(log_file)));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            stop(1s);
            throw DriverStartError(executable.filename().string() +
                                   " announced no port: " + tail(read_log(log_file)));
        }
        std::this_thread::sleep_for(20ms);
    }
}

// $1: the driver's process group; $2: the temporary folder (may be empty).
constexpr const char* WATCHDOG_SCRIPT = R"SH(
read -r word
[ "$word" = done ] && exit 0
kill -s TERM -- "-$1" 2>/dev/null
sleep 1
kill -s KILL -- "-$1" 2>/dev/null
[ -n "$2" ] && rm -rf -- "$2"
exit 0
)SH";

void DriverProcess::start_watchdog(const fs::path& temporary_directory) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;  // without a watchdog the driver still ends on stop()
    std::vector<std::string> words{"/bin/sh",
                                   "-c",
                                   WATCHDOG_SCRIPT,
                                   "pelora-driver-watchdog",
                                   std::to_string(pid_),
                                   temporary_directory.string()};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    // A group of its own: neither the driver's group kill nor a terminal's signal reaches it.
    init_own_group_spawn_attributes(attributes);
    pid_t watchdog = 0;
    const int spawned = posix_spawn(&watchdog, "/bin/sh", &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(ends[0]);
    if (spawned != 0) {
        close(ends[1]);
        return;
    }
    watchdog_pid_ = watchdog;
    watchdog_pipe_ = ends[1];
}

void DriverProcess::release_watchdog() {
    if (watchdog_pipe_ < 0) return;
    // The driver has been stopped here: the watchdog only has to go.
    constexpr char done[] = "done\n";
    [[maybe_unused]] const ssize_t written = write(watchdog_pipe_, done, sizeof done - 1);
    close(watchdog_pipe_);
    watchdog_pipe_ = -1;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (waitpid(static_cast<pid_t>(watchdog_pid_), &status, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
    }
    watchdog_pid_ = 0;
}

DriverProcess::~DriverProcess() { stop(2s); }

bool DriverProcess::running() {
    if (reaped_) return false;
    int status = 0;
    if (waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == static_cast<pid_t>(pid_)) reaped_ = true;
    return !reaped_;
}

void DriverProcess::stop(Duration grace) {
    if (pid_ <= 0) return;
    const pid_t group = static_cast<pid_t>(pid_);
    if (running()) {
        kill(group, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (running() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        if (running()) {
            kill(group, SIGKILL);
            // Bounded: a process stuck in the kernel (a hung file system) ends
            // only later, and is then left for the system to collect.
            const auto killed_deadline = std::chrono::steady_clock::now() + grace;
            while (running() && std::chrono::steady_clock::now() < killed_deadline)
                std::this_thread::sleep_for(10ms);
        }
    }
    // Anything the driver left behind in its group; kill() only sends the signal,
    // so wait a little until no process of the group runs any more.
    if (kill(-group, SIGKILL) == 0) {
        const auto deadline = std::chrono::steady_clock::now() + grace;
        while (group_has_running_process(group) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    }
    release_watchdog();
    pid_ = 0;
}

void DriverProcess::end_started_process(long pid, Duration grace) {
    if (pid_ > 0 && process_in_group(pid, pid_)) end_process(pid, grace);
}

void DriverProcess::end_now(Duration grace) {
    // The driver is this program's child and not yet reaped, so its id is still its own.
    if (pid_ > 0) end_process(pid_, grace);
}

#else  // _WIN32

// Quoted, with backslashes doubled only where a quote follows them.
std::wstring quoted_command_line_argument(const std::wstring& argument) {
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

namespace {

std::wstring variable_name(const std::wstring& entry) {
    // "=C:=C:\\..." entries keep their leading "=" in the name.
    const auto equals = entry.find(L'=', 1);
    return entry.substr(0, equals);
}

// This program's environment with TEMP and TMP pointing at `temporary_directory`,
// as a block for CreateProcessW (sorted by name without regard to case).
std::wstring environment_block(const fs::path& temporary_directory) {
    std::vector<std::wstring> entries;
    if (wchar_t* current = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry != L'\0'; entry += std::wcslen(entry) + 1) {
            std::wstring text(entry);
            const std::wstring name = variable_name(text);
            if (CompareStringOrdinal(name.c_str(), -1, L"TEMP", -1, TRUE) == CSTR_EQUAL ||
                CompareStringOrdinal(name.c_str(), -1, L"TMP", -1, TRUE) == CSTR_EQUAL)
                continue;
            entries.push_back(std::move(text));
        }
        FreeEnvironmentStringsW(current);
    }
    entries.push_back(L"TEMP=" + temporary_directory.wstring());
    entries.push_back(L"TMP=" + temporary_directory.wstring());
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return CompareStringOrdinal(variable_name(a).c_str(), -1, variable_name(b).c_str(), -1, TRUE) ==
               CSTR_LESS_THAN;
    });
    std::wstring block;
    for (const auto& entry : entries) {
        block += entry;
        block += L'\0';
    }
    block += L'\0';
    return block;
}

// The job's processes that still run, or 0 when it cannot say.
DWORD processes_in_job(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION accounting{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &accounting, sizeof accounting,
                                   nullptr))
        return 0;
    return accounting.ActiveProcesses;
}

// Whether the process with that id runs in the job.
bool job_holds_process(HANDLE job, DWORD pid) {
    // A driver and a browser start a few dozen processes; the list grows until it fits.
    for (std::size_t room = 64; room <= 65536; room *= 4) {
        std::vector<std::uint8_t> buffer(sizeof(JOBOBJECT_BASIC_PROCESS_ID_LIST) + room * sizeof(ULONG_PTR));
        auto* list = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer.data());
        if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, list,
                                       static_cast<DWORD>(buffer.size()), nullptr) &&
            GetLastError() != ERROR_MORE_DATA)
            return false;
        if (list->NumberOfProcessIdsInList < list->NumberOfAssignedProcesses) continue;
        for (DWORD i = 0; i < list->NumberOfProcessIdsInList; ++i) {
            if (list->ProcessIdList[i] == pid) return true;
        }
        return false;
    }
    return false;
}

}  // namespace

bool process_running(long pid) {
    if (pid <= 0) return false;
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

DriverProcess::DriverProcess(const fs::path& executable, const std::vector<std::string>& arguments,
                             const fs::path& log_file, Duration limit, const fs::path& temporary_directory) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE log = CreateFileW(log_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE)
        throw DriverStartError("cannot create the driver log " + path_to_utf8(log_file));
    std::wstring command = quoted_command_line_argument(executable.wstring());
    // The arguments are UTF-8 text; the path type turns them into UTF-16 whatever the code page.
    for (const auto& argument : arguments)
        command += L" " + quoted_command_line_argument(path_from_utf8(argument).wstring());
    std::wstring environment =
        temporary_directory.empty() ? std::wstring() : environment_block(temporary_directory);
    // The log is the only handle the driver inherits. Without an explicit list
    // every inheritable handle of this program would go along, among them the
    // log of a second driver being started at the same moment on another
    // thread, which would then stay open (and its folder undeletable) for as
    // long as this driver runs.
    SIZE_T list_size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &list_size);
    std::vector<std::uint8_t> list_memory(list_size);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list_memory.data());
    HANDLE inherited[] = {log};
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &list_size)) {
        CloseHandle(log);
        throw DriverStartError("cannot prepare the start of " + path_to_utf8(executable));
    }
    const bool listed = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                  sizeof inherited, nullptr, nullptr) != 0;
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof(startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdOutput = log;
    startup.StartupInfo.hStdError = log;
    startup.lpAttributeList = attributes;
    PROCESS_INFORMATION info{};
    // Started suspended, so that it is in the job before it can start the browser.
    const BOOL created =
        listed &&
        CreateProcessW(
            executable.c_str(), command.data(), nullptr, nullptr, TRUE,
            CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT,
            environment.empty() ? nullptr : environment.data(), nullptr, &startup.StartupInfo, &info);
    const DWORD start_error = GetLastError();
    DeleteProcThreadAttributeList(attributes);
    CloseHandle(log);
    if (!created)
        throw DriverStartError("cannot start " + path_to_utf8(executable) + " (Windows error " +
                               std::to_string(start_error) + ")");
    process_handle_ = info.hProcess;
    pid_ = static_cast<long>(info.dwProcessId);
    start_watchdog(temporary_directory);
    if (job_handle_ == nullptr) {
        // Without the job the browser could only be ended by its id: refuse to start.
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        stop(seconds(1));
        throw DriverStartError("cannot put " + path_to_utf8(executable.filename()) + " in a job object");
    }
    ResumeThread(info.hThread);
    CloseHandle(info.hThread);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        if (const auto port = announced_driver_port(read_log(log_file))) {
            port_ = *port;
            return;
        }
        if (!running() || std::chrono::steady_clock::now() >= deadline) {
            stop(seconds(1));
            throw DriverStartError(path_to_utf8(executable.filename()) +
                                   " did not start: " + tail(read_log(log_file)));
        }
        std::this_thread::sleep_for(20ms);
    }
}

void DriverProcess::start_watchdog(const fs::path& /*temporary_directory*/) {
    // A job that kills its processes when its last handle closes: the driver and
    // the browser it starts (which joins the job as its child) end with this
    // program, however it ends. The temporary folder is removed by stop().
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, static_cast<HANDLE>(process_handle_))) {
        CloseHandle(job);
        return;
    }
    job_handle_ = job;
}

void DriverProcess::release_watchdog() {
    if (job_handle_ == nullptr) return;
    CloseHandle(static_cast<HANDLE>(job_handle_));  // ends whatever of the job is left
    job_handle_ = nullptr;
}

DriverProcess::~DriverProcess() { stop(seconds(2)); }

bool DriverProcess::running() {
    std::lock_guard lock(handles_mutex_);
    return process_handle_ != nullptr && WaitForSingleObject(process_handle_, 0) == WAIT_TIMEOUT;
}

void DriverProcess::stop(Duration grace) {
    std::lock_guard lock(handles_mutex_);
    if (process_handle_ == nullptr) return;
    const auto deadline = std::chrono::steady_clock::now() + grace;
    if (job_handle_ != nullptr) {
        // The driver and everything it started; then wait until they have gone,
        // since Windows keeps the files of a running browser open.
        TerminateJobObject(static_cast<HANDLE>(job_handle_), 1);
        while (processes_in_job(static_cast<HANDLE>(job_handle_)) > 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
    } else {
        TerminateProcess(process_handle_, 1);
    }
    const auto left = std::chrono::duration_cast<Duration>(deadline - std::chrono::steady_clock::now());
    WaitForSingleObject(process_handle_, static_cast<DWORD>(std::max<long long>(left.count(), 0)));
    CloseHandle(process_handle_);
    process_handle_ = nullptr;
    release_watchdog();
    pid_ = 0;
}

void DriverProcess::end_started_process(long pid, Duration grace) {
    if (pid <= 0) return;
    std::lock_guard lock(handles_mutex_);
    if (job_handle_ == nullptr) return;
    // The handle is opened first: while it is held, the id cannot pass to another
    // process, so an id still in the job's list now names the process held.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (process == nullptr) return;
    if (job_holds_process(static_cast<HANDLE>(job_handle_), static_cast<DWORD>(pid))) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, static_cast<DWORD>(grace.count()));
    }
    CloseHandle(process);
}

void DriverProcess::end_now(Duration /*grace*/) {
    std::lock_guard lock(handles_mutex_);
    if (job_handle_ != nullptr) TerminateJobObject(static_cast<HANDLE>(job_handle_), 1);
}

#endif

}  // namespace pelora
