// Arial from the Windows font folder: "arial.ttf" and "arialbd.ttf".
#include <windows.h>

#include <string>

#include "platform/fonts/font_locator.h"

namespace pelora {

namespace {

// The "Fonts" folder of the Windows folder; C:/Windows/Fonts when the system
// cannot say where Windows lives.
std::filesystem::path windows_font_folder() {
    wchar_t buffer[MAX_PATH];
    const UINT length = GetWindowsDirectoryW(buffer, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return std::filesystem::path(L"C:/Windows/Fonts");
    return std::filesystem::path(std::wstring(buffer, length)) / L"Fonts";
}

}  // namespace

std::optional<DocumentFontFiles> locate_document_fonts() {
    return document_fonts_in(windows_font_folder(), "arial.ttf", "arialbd.ttf");
}

}  // namespace pelora
