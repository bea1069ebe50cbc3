#pragma once
// A very small check harness for the programs that run under Wine (GoogleTest
// is not cross-built): each failed check prints where and why, and the program's
// exit code is the number of failures.
#include <windows.h>

#include <cstdio>
#include <exception>
#include <string>

namespace pelora_windows_check {

inline int failures = 0;

inline void check(bool passed, const char* what, const char* file, int line) {
    if (passed) return;
    ++failures;
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
}

// The program must see a Western-European ANSI code page, or a narrow-string
// mistake would go unnoticed.
inline bool ansi_code_page_is_western() {
    std::printf("ANSI code page %u\n", GetACP());
    return GetACP() == 1252;
}

inline int finish(const char* program) {
    if (failures == 0)
        std::printf("%s: all checks passed\n", program);
    else
        std::fprintf(stderr, "%s: %d checks failed\n", program, failures);
    std::fflush(stdout);
    return failures;
}

// UTF-8 text as Windows wide text, converted by Windows itself (an oracle that
// shares no code with the helper under test).
inline std::wstring wide(const std::string& utf8) {
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                           static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        text.data(), length);
    return text;
}

inline std::string utf8(const std::wstring& text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                           nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), bytes.data(), length, nullptr,
                        nullptr);
    return bytes;
}

// A fresh folder under the temporary folder, with a Greek name.
inline std::wstring scratch_folder(const wchar_t* name) {
    wchar_t temporary[MAX_PATH];
    GetTempPathW(MAX_PATH, temporary);
    std::wstring folder = std::wstring(temporary) + L"pelora-\u03b4\u03bf\u03ba\u03b9\u03bc\u03ae-" + name +
                          L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

}  // namespace pelora_windows_check

#define CHECK(condition) ::pelora_windows_check::check((condition), #condition, __FILE__, __LINE__)
