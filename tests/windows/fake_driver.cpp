// A stand-in browser driver for the driver-process test under Wine.
//   fake_driver --port=0 ARGUMENT   reports TEMP and ARGUMENT as it received
//                                    them, starts two "browser" children, and
//                                    announces port 4444 as chromedriver does
//   fake_driver --port=0 ARGUMENT HANDLE  reports HANDLE=inherited when the
//                                    handle with that number is open here and
//                                    names a file called "probe.txt", starts no
//                                    children, and announces its port
//   fake_driver --version           prints a driver's version line and ends
//   fake_driver silent              starts its children and announces nothing
//   fake_driver sleep               only waits (a child, or an unrelated process)
// Every report is one "NAME=value" line on standard output, in UTF-8.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

void report(const char* name, const std::string& value) {
    std::printf("%s=%s\n", name, value.c_str());
    std::fflush(stdout);
}

void start_child() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring command = L"\"" + std::wstring(self) + L"\" sleep";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                        &startup, &info)) {
        report("CHILD", "failed");
        return;
    }
    report("CHILD", std::to_string(info.dwProcessId));
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
}

// Whether a handle of that number came with this process and names the probe file.
bool probe_inherited(const std::wstring& number) {
    const HANDLE handle =
        reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(number.c_str(), nullptr, 10)));
    DWORD flags = 0;
    if (!GetHandleInformation(handle, &flags) || GetFileType(handle) != FILE_TYPE_DISK) return false;
    wchar_t name[MAX_PATH];
    const DWORD length = GetFinalPathNameByHandleW(handle, name, MAX_PATH, 0);
    const std::wstring path(name, length < MAX_PATH ? length : 0);
    return path.size() >= 9 && path.compare(path.size() - 9, 9, L"probe.txt") == 0;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring mode = count > 1 ? arguments[1] : L"";
    if (mode == L"sleep") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == L"--version") {
        std::printf("ChromeDriver 131.0.6778.85 (stand-in)\n");
        return 0;
    }
    const wchar_t* temporary = _wgetenv(L"TEMP");
    report("TEMP", temporary ? utf8(temporary) : "");
    report("ARGUMENT", count > 2 ? utf8(arguments[2]) : "");
    if (count > 3) {
        report("HANDLE", probe_inherited(arguments[3]) ? "inherited" : "not inherited");
    } else {
        start_child();
        start_child();
    }
    if (mode != L"silent")
        report("READY", "Starting ChromeDriver (fake) ... started successfully on port 4444.");
    Sleep(INFINITE);
    return 0;
}
