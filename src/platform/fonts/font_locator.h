#pragma once
// Where the two TrueType faces of the generated documents live on this system:
// Arial (regular and bold) from the Windows font folder on Windows, and
// Liberation Sans, which has Arial's metrics, on Linux.
#include <filesystem>
#include <functional>
#include <optional>

namespace pelora {

struct DocumentFontFiles {
    std::filesystem::path regular;
    std::filesystem::path bold;
};

// Finds both faces; nothing when either file is missing.
std::optional<DocumentFontFiles> locate_document_fonts();

// The locator as a value, so callers (and tests) can pass another one.
using DocumentFontLocator = std::function<std::optional<DocumentFontFiles>()>;

// Both files of `folder` when both exist as regular files, else nothing.
std::optional<DocumentFontFiles> document_fonts_in(const std::filesystem::path& folder,
                                                   const char* regular_name, const char* bold_name);

}  // namespace pelora
