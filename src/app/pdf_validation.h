#pragma once
#include <filesystem>
#include <string_view>

namespace pelora {

// The absolute path (links and relative steps resolved) of a PDF fit for
// certification. The text may carry surrounding blanks and double quotes and a
// leading "~". Throws AutomationError with the first failing check's message.
std::filesystem::path validate_pdf(std::string_view path_text);

}  // namespace pelora
