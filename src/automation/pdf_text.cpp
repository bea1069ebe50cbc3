/*
 * Reads a PDF's text through QtPdf and looks for a number standing alone in a text. An unreadable
 * PDF and one without text both come back empty, and no number is found in either.
 */
#include "automation/pdf_text.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QString>
#include <vector>

namespace pelora {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool holds_exactly(std::string_view text, std::string_view digits) {
    // The search resumes one character after a rejected match, so overlapping ones are tried too.
    // For "12" in "312 12", the match at 1 has a digit before it and the one at 4 is accepted.
    for (auto at = text.find(digits); at != std::string_view::npos; at = text.find(digits, at + 1)) {
        const bool digit_before = at > 0 && is_digit(text[at - 1]);
        const auto end = at + digits.size();
        const bool digit_after = end < text.size() && is_digit(text[end]);
        if (!digit_before && !digit_after) return true;
    }
    return false;
}

}  // namespace

std::string read_pdf_text(const std::filesystem::path& path) {
    try {
        QPdfDocument document;
        if (document.load(QString::fromStdU16String(path.generic_u16string())) != QPdfDocument::Error::None)
            return {};
        std::string joined;
        for (int page = 0; page < document.pageCount(); ++page) {
            QString text = document.getAllText(page).text();
            // Pairs go first; otherwise each "\r\n" would turn into two line breaks.
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
            if (page > 0) joined += "\n\n";
            joined += text.toStdString();
        }
        return joined;
    } catch (...) {
        return {};
    }
}

bool text_holds_number(std::string_view text, std::string_view digits) {
    if (digits.empty()) return false;
    if (holds_exactly(text, digits)) return true;
    // "00123" gives 2, so "123" is searched as well. A number without leading zeros gives 0 and
    // one of zeros alone gives npos; neither is searched a second time.
    const auto significant = digits.find_first_not_of('0');
    return significant != 0 && significant != std::string_view::npos &&
           holds_exactly(text, digits.substr(significant));
}

}  // namespace pelora
