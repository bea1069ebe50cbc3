/*
 * Turns the text a user gave for a file into a checked absolute path. The text is cleaned and
 * expanded first, then the file is tested for existence, extension, size and its first five bytes,
 * and the first failure ends the check with an AutomationError. The content beyond those bytes is
 * not examined.
 */
#include "app/pdf_validation.h"

#include <array>
#include <fstream>
#include <string>

#include "app/errors.h"
#include "app/limits.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/text.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {
// Removes every quote at either end and keeps inner ones. Text made only of quotes becomes empty,
// which the path.empty() test in validate_pdf catches.
std::string strip_double_quotes(std::string text) {
    const auto first = text.find_first_not_of('"');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of('"');
    return text.substr(first, last - first + 1);
}

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}
}  // namespace

fs::path validate_pdf(std::string_view path_text) {
    const std::string trimmed = trim(path_text);
    if (trimmed.empty()) throw AutomationError("Επιλέξτε πρώτα ένα αρχείο PDF.");
    const fs::path path = expand_home(strip_double_quotes(trimmed));

    std::error_code error;
    if (path.empty() || !fs::is_regular_file(path, error)) {
        throw AutomationError("Το επιλεγμένο αρχείο δεν υπάρχει.");
    }
    if (lower_ascii(path_to_utf8(path.extension())) != ".pdf") {
        throw AutomationError("Το αρχείο πρέπει να έχει κατάληξη .pdf.");
    }
    const auto size = fs::file_size(path, error);
    // A size that cannot be determined does not reject the file here; opening and reading it
    // decide.
    if (!error && size > MAX_PDF_BYTES) {
        throw AutomationError("Το PDF είναι μεγαλύτερο από το επιτρεπόμενο όριο των 5 MB.");
    }

    std::ifstream in(path, std::ios::binary);
    std::array<char, 5> head{};
    if (!in) throw AutomationError("Το PDF δεν μπορεί να διαβαστεί.");
    in.read(head.data(), head.size());
    if (in.bad()) throw AutomationError("Το PDF δεν μπορεί να διαβαστεί.");
    // A file shorter than five bytes ends the read without setting bad(), so the count has to be
    // tested as well.
    if (in.gcount() != 5 || std::string(head.data(), 5) != "%PDF-") {
        throw AutomationError("Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF.");
    }

    const fs::path resolved = fs::weakly_canonical(fs::absolute(path, error), error);
    return error ? fs::absolute(path) : resolved;
}

}  // namespace pelora
