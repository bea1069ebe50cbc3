/*
 * Collects the places where a browser's program may be, from the registry and then from the usual
 * install folders, and takes the first that exists as a file. The version is read from that file's
 * version resource, so the browser is not started. browser_installed uses only the search;
 * find_installed_browser adds the version.
 */
#include <windows.h>

#include <cstdlib>

#include "platform/drivers/installed_browser.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

struct BrowserProgram {
    const wchar_t* file;                        // "chrome.exe", the App Paths key
    std::vector<const wchar_t*> install_paths;  // below a folder variable
};

BrowserProgram browser_program(const std::string& browser_name) {
    if (browser_name == "Chrome") return {L"chrome.exe", {L"Google\\Chrome\\Application\\chrome.exe"}};
    if (browser_name == "Microsoft Edge")
        return {L"msedge.exe", {L"Microsoft\\Edge\\Application\\msedge.exe"}};
    if (browser_name == "Firefox") return {L"firefox.exe", {L"Mozilla Firefox\\firefox.exe"}};
    return {nullptr, {}};
}

// An unset and an empty variable both give an empty path, which the caller skips; joined to it, an
// install path would be looked up relative to the current folder.
fs::path folder_variable(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr && *value != L'\0' ? fs::path(value) : fs::path();
}

// The default value of the program's App Paths key: its full path, sometimes quoted.
std::optional<fs::path> app_path(HKEY root, const wchar_t* file) {
    const std::wstring key =
        std::wstring(L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\") + file;
    wchar_t value[MAX_PATH * 2];
    // The size is in bytes, as RegGetValueW expects, not in characters. A value that does not fit
    // makes the call fail and counts as missing; one that fits is null-terminated by the call,
    // which the wstring below relies on.
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring text(value);
    // The length test keeps a lone quote from being taken as both the opening and the closing one.
    if (text.size() >= 2 && text.front() == L'"' && text.back() == L'"')
        text = text.substr(1, text.size() - 2);
    if (text.empty()) return std::nullopt;
    return fs::path(text);
}

std::optional<fs::path> browser_executable(const std::string& browser_name) {
    const BrowserProgram program = browser_program(browser_name);
    if (program.file == nullptr) return std::nullopt;
    std::vector<fs::path> candidates;
    // These paths are only candidates: a key left behind by a removed browser is passed over by
    // the file check below, and the search goes on.
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        if (auto path = app_path(root, program.file)) candidates.push_back(*path);
    }
    // In a 32-bit process ProgramFiles names the 32-bit folder, and ProgramW6432 is what leads to
    // the 64-bit one. Variables that name the same folder only repeat a check.
    for (const wchar_t* variable :
         {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"LOCALAPPDATA"}) {
        const fs::path base = folder_variable(variable);
        if (base.empty()) continue;
        for (const wchar_t* relative : program.install_paths) candidates.push_back(base / relative);
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> executable_file_version(const fs::path& executable) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> data(size);
    if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data())) return std::nullopt;
    // VerQueryValueW sets this to point into data, so data has to live until the text below is
    // built.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD)
        return std::nullopt;
    // Each 32-bit half holds two 16-bit parts, the high one first: 0x00830000 and 0x1A7A0056 give
    // "131.0.6778.86".
    return std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
           std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
           std::to_string(LOWORD(fixed->dwFileVersionLS));
}

bool browser_installed(const std::string& browser_name) {
    return browser_executable(browser_name).has_value();
}

std::optional<InstalledBrowser> find_installed_browser(const std::string& browser_name) {
    const auto executable = browser_executable(browser_name);
    if (!executable) return std::nullopt;
    // A file without a readable version resource still counts as installed, with an empty version.
    return InstalledBrowser{*executable, executable_file_version(*executable).value_or("")};
}

}  // namespace pelora
