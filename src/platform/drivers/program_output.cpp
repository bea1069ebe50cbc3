/*
 * Runs a program with its standard output tied to a pipe, reads the pipe until it closes or the
 * time is up, and then collects the exit code. The Linux and Windows versions follow the same
 * order: start, close the own write end, read, end the program if it is late, wait for it. Output
 * is handed back only after an exit code of 0. The version helpers below work on text alone: one
 * finds a version in such output, the others take its major number or compare two versions.
 */
#include "platform/drivers/program_output.h"

#include <chrono>
#include <thread>

#include "app/path_text.h"
#include "platform/webdriver/driver_process.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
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
// Limits what is kept, not what is read: both loops go on emptying the pipe past it, since a
// program facing a full pipe would block and run into the time limit.
constexpr std::size_t OUTPUT_LIMIT = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

#ifndef _WIN32

std::optional<std::string> program_output(const fs::path& executable,
                                          const std::vector<std::string>& arguments, Duration limit) {
    int ends[2];
    // Close-on-exec keeps both ends out of programs that other threads start meanwhile; a stray
    // copy of the write end would hold back the end of output. The copy that dup2 makes as
    // descriptor 1 does not carry the flag, so the child keeps its output.
    if (pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    std::vector<std::string> words{executable.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // The pointers lead into the strings of words, so words must not change or go away before
    // posix_spawn has returned.
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    // A group of its own, so that a browser's helpers end with it on a timeout.
    init_own_group_spawn_attributes(attributes);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, executable.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // While this process holds a write end, read never reports the end of output, even after the
    // child has gone.
    close(ends[1]);
    if (spawned != 0) {
        close(ends[0]);
        return std::nullopt;
    }

    std::string output;
    bool timed_out = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        // The time left is worked out anew each round, so a program that prints a little now and
        // then cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd waiting{ends[0], POLLIN, 0};
        // A timeout and a poll interrupted by a signal both go back to the deadline check, which
        // decides whether to stop.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count <= 0) break;  // end of output
        if (output.size() < OUTPUT_LIMIT)
            output.append(
                buffer, std::min<std::size_t>(static_cast<std::size_t>(count), OUTPUT_LIMIT - output.size()));
    }
    close(ends[0]);
    // The negative id sends the signal to the whole process group, which carries the child's id.
    if (timed_out) kill(-child, SIGKILL);
    int status = 0;
    // Bounded: the output has ended, so the program is ending too.
    const auto reap_deadline = std::chrono::steady_clock::now() + 5s;
    // WNOHANG makes waitpid return 0 while the child runs. A program that closed its output but
    // stays alive is killed after five seconds and its output is dropped; the blocking waitpid
    // then collects it, so that no zombie is left.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= reap_deadline) {
            kill(-child, SIGKILL);
            waitpid(child, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    // A program ended by a signal has no exit code; WIFEXITED is false for it and its output is
    // discarded.
    if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return output;
}

#else

std::optional<std::string> program_output(const fs::path& executable,
                                          const std::vector<std::string>& arguments, Duration limit) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return std::nullopt;
    // CreatePipe made both ends inheritable; the read end is to stay in this process.
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    std::wstring command = quoted_command_line_argument(executable.wstring());
    for (const auto& argument : arguments)
        command += L" " + quoted_command_line_argument(path_from_utf8(argument).wstring());

    // Only the pipe goes to the program, whatever else this program has open.
    SIZE_T size = 0;
    // This first call only reports the size needed and is expected to fail; the second one sets up
    // the list in memory of that size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> memory(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(memory.data());
    // The attribute list keeps a pointer to this array, not a copy, so the array has to outlive
    // the list.
    HANDLE inherited[] = {write_end};
    bool created = false;
    PROCESS_INFORMATION info{};
    if (InitializeProcThreadAttributeList(list, 1, 0, &size)) {
        if (UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                      nullptr, nullptr)) {
            STARTUPINFOEXW startup{};
            startup.StartupInfo.cb = sizeof startup;
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdOutput = write_end;
            startup.StartupInfo.hStdError = nullptr;
            startup.StartupInfo.hStdInput = nullptr;
            startup.lpAttributeList = list;
            // Handle inheritance must be TRUE for the handle list to work; the list then narrows
            // it to the pipe. The command line is passed as a writable buffer because
            // CreateProcessW may change it.
            created = CreateProcessW(executable.c_str(), command.data(), nullptr, nullptr, TRUE,
                                     CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                                     &startup.StartupInfo, &info) != 0;
        }
        DeleteProcThreadAttributeList(list);
    }
    // With this copy left open the pipe would not count as closed when the program ends, and the
    // loop below would run until the deadline.
    CloseHandle(write_end);
    if (!created) {
        CloseHandle(read_end);
        return std::nullopt;
    }
    CloseHandle(info.hThread);
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    while (true) {
        DWORD available = 0;
        // ReadFile on an empty pipe would block past the deadline, so the loop first peeks and
        // reads only when bytes are waiting.
        if (!PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr)) break;  // closed: done
        if (available > 0) {
            char buffer[4096];
            DWORD count = 0;
            if (!ReadFile(read_end, buffer, sizeof buffer, &count, nullptr) || count == 0) break;
            if (output.size() < OUTPUT_LIMIT)
                output.append(buffer, std::min<std::size_t>(count, OUTPUT_LIMIT - output.size()));
            continue;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            timed_out = true;
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    CloseHandle(read_end);
    if (timed_out) TerminateProcess(info.hProcess, 1);
    WaitForSingleObject(info.hProcess, 5000);
    // Starts as a failure in case the query fails. A program still running after the five-second
    // wait reports STILL_ACTIVE, which is not 0 either, so it also gives nothing.
    DWORD code = 1;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    if (timed_out || code != 0) return std::nullopt;
    return output;
}

#endif

std::optional<std::string> first_version_number(const std::string& text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        // A number may start only where no digit or dot stands before it, so the scan does not
        // begin inside a longer one: ".5" is passed over.
        if (!is_digit(text[at]) || (at > 0 && (is_digit(text[at - 1]) || text[at - 1] == '.'))) continue;
        std::size_t end = at;
        bool dotted = false;
        // A dot belongs to the version only when a digit follows: "128.5.0esr" gives "128.5.0",
        // and the full stop in "1.2." is left out.
        while (end < text.size() && (is_digit(text[end]) || (text[end] == '.' && end + 1 < text.size() &&
                                                             is_digit(text[end + 1])))) {
            dotted = dotted || text[end] == '.';
            ++end;
        }
        if (dotted) return text.substr(at, end - at);
        // A number without a dot is skipped whole: in "12 v131.0.6" the scan resumes after "12"
        // and finds "131.0.6".
        at = end;
    }
    return std::nullopt;
}

// Reads at most six leading digits, which keeps the value within an int: "1234567.0" gives 123456.
// Text that does not start with a digit gives nothing.
std::optional<int> major_version(const std::string& version) {
    int value = 0;
    std::size_t at = 0;
    while (at < version.size() && is_digit(version[at]) && at < 6) value = value * 10 + (version[at++] - '0');
    if (at == 0) return std::nullopt;
    return value;
}

// Returns -1, 0 or 1. "1.10" against "1.9" gives 1, since 10 is more than 9; "1.0" against "1"
// gives 0, as the side that has run out keeps the value 0.
int compare_versions(const std::string& left, const std::string& right) {
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < left.size() || b < right.size()) {
        long long x = 0;
        long long y = 0;
        for (; a < left.size() && left[a] != '.'; ++a) {
            // Characters other than digits are ignored, so "0esr" counts as 0. A part stops
            // growing at ten digits, which cannot overflow a long long.
            if (is_digit(left[a]) && x < 1'000'000'000) x = x * 10 + (left[a] - '0');
        }
        for (; b < right.size() && right[b] != '.'; ++b) {
            if (is_digit(right[b]) && y < 1'000'000'000) y = y * 10 + (right[b] - '0');
        }
        if (x != y) return x < y ? -1 : 1;
        // Steps over the dot, or past the end of a text that is used up; the loops above allow for
        // an index beyond the size.
        ++a;
        ++b;
    }
    return 0;
}

}  // namespace pelora
