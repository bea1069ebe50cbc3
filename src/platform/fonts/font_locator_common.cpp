/*
 * Checks one folder for a regular and a bold font file and gives their paths only as a pair.
 */
#include <system_error>

#include "platform/fonts/font_locator.h"

namespace pelora {

std::optional<DocumentFontFiles> document_fonts_in(const std::filesystem::path& folder,
                                                   const char* regular_name, const char* bold_name) {
    DocumentFontFiles files{folder / regular_name, folder / bold_name};
    std::error_code error;
    // With an error_code a missing or unreachable path answers false instead of throwing.
    if (!std::filesystem::is_regular_file(files.regular, error)) return std::nullopt;
    if (!std::filesystem::is_regular_file(files.bold, error)) return std::nullopt;
    return files;
}

}  // namespace pelora
