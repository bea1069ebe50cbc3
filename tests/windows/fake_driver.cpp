// A stand-in browser driver for the driver-process test under Wine.
//   fake_driver --port=0 ARGUMENT   reports TEMP and ARGUMENT as it received
//                                    them, starts two "browser" children, and
//                                    announces port 4444 as chromedriver does
//   fake_driver silent              starts its children and announces nothing
//   fake_driver sleep               only waits (a child, or an unrelated process)
// Every report is one "NAME=value" line on standard output, in UTF-8.
#include <windows.h>
// after windows.h
#include <shellapi.h>

#include <cstdio>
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

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring mode = count > 1 ? arguments[1] : L"";
    if (mode == L"sleep") {
        Sleep(INFINITE);
        return 0;
    }
    const wchar_t* temporary = _wgetenv(L"TEMP");
    report("TEMP", temporary ? utf8(temporary) : "");
    report("ARGUMENT", count > 2 ? utf8(arguments[2]) : "");
    start_child();
    start_child();
    if (mode != L"silent")
        report("READY", "Starting ChromeDriver (fake) ... started successfully on port 4444.");
    Sleep(INFINITE);
    return 0;
}
