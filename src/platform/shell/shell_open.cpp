#include "platform/shell/shell_open.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>
#else
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <thread>

extern char** environ;
#endif

namespace pelora {

#ifdef _WIN32

void open_with_default_application(const std::filesystem::path& path) {
    // ShellExecuteW reports success with a value greater than 32.
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", path.wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    const auto code = reinterpret_cast<INT_PTR>(result);
    if (code <= 32) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(), "ShellExecuteW");
    }
}

#else

void open_with_default_application(const std::filesystem::path& path) {
    // xdg-open picks the desktop's default program; it is found on PATH.
    std::string program = "xdg-open";
    std::string argument = path.string();
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (error != 0) throw std::system_error(error, std::generic_category(), "xdg-open");
    // xdg-open may wait for the program it starts; reap it without holding up the caller.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

#endif

}  // namespace pelora
