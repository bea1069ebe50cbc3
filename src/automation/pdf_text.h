#pragma once
// The text that a PDF carries, read through QtPdf: what tells one downloaded
// PDF from another, and where a candidate's details are looked up first.
#include <filesystem>
#include <string>
#include <string_view>

namespace pelora {

// Page texts in page order joined by an empty line, line breaks as "\n"; empty
// text when the file cannot be read as a PDF (missing, damaged, encrypted).
std::string read_pdf_text(const std::filesystem::path& path);

// Whether `digits` stands in `text` as a number of its own (no digit right
// before or after it); a number written without its leading zeros counts too.
bool text_holds_number(std::string_view text, std::string_view digits);

}  // namespace pelora
