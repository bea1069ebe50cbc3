/*
 * Turns a raw value into clean source lines and breaks those into lines that fit a width.
 * _paragraph_text does the first step without knowing the font; break_lines does the second by
 * measuring words with the face, and calls cut_word for a word that is too wide. Paragraph keeps
 * the result of the first step, so it can break the same text again for another width.
 */
#include "documents/paragraph_text.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/text.h"
#include "documents/document_fonts.h"

namespace pelora {

namespace {

// Absorbs rounding in the summed widths, so a word that fits exactly is not pushed to the next
// line.
constexpr double FIT_TOLERANCE = 1e-6;

// Valid UTF-8 with CR LF and CR turned into LF, tabs into blanks and the
// glyphless control characters removed.
std::string clean_text(std::string_view value) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (c == '\r') {
            // The CR is skipped and the LF after it makes the break on the next turn, so CR LF
            // counts once while a lone CR still gives a break.
            if (i < text.length() && text.char32At(i) == '\n') continue;
            out.append(static_cast<UChar32>('\n'));
        } else if (c == '\n') {
            out.append(c);
        } else if (c == '\t') {
            // Tabs and line feeds are control characters too, so they must be handled before the
            // category test below, which would drop them.
            out.append(static_cast<UChar32>(' '));
        } else if (u_charType(c) != U_CONTROL_CHAR) {
            out.append(c);
        }
    }
    std::string utf8;
    out.toUTF8String(utf8);
    return utf8;
}

// Cuts at every single blank, so two blanks in a row would give an empty word between them.
std::vector<std::string> split_blanks(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = line.find(' ', start);
        if (end == std::string::npos) {
            words.push_back(line.substr(start));
            break;
        }
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// A character with the marks that follow it, so a cut never separates them.
std::vector<std::string> character_clusters(const std::string& word) {
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(word);
    std::vector<std::string> clusters;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        icu::UnicodeString piece(c);
        i += U16_LENGTH(c);
        while (i < text.length()) {
            const UChar32 next = text.char32At(i);
            // An alpha followed by a combining acute accent (U+0301) stays one cluster. The first
            // character is taken without this test, so a mark at the very start forms a cluster of
            // its own.
            if (u_getCombiningClass(next) == 0 && u_charType(next) != U_NON_SPACING_MARK) break;
            piece.append(next);
            i += U16_LENGTH(next);
        }
        std::string utf8;
        piece.toUTF8String(utf8);
        clusters.push_back(std::move(utf8));
    }
    return clusters;
}

// A word too wide for a line cut into pieces that fit (each at least one character).
std::vector<std::string> cut_word(const std::string& word, const FontFace& face, double size, double width) {
    std::vector<std::string> pieces;
    std::string piece;
    double piece_width = 0;
    for (const std::string& cluster : character_clusters(word)) {
        const double w = face.text_width(cluster, size);
        // With a width of 10 and clusters 4 wide, two make 8 and the third would make 12, so it
        // starts a new piece. The test for an empty piece lets a cluster wider than the line stand
        // alone instead of adding an empty piece.
        if (!piece.empty() && piece_width + w > width + FIT_TOLERANCE) {
            pieces.push_back(std::move(piece));
            piece.clear();
            piece_width = 0;
        }
        piece += cluster;
        piece_width += w;
    }
    // A word that is not empty leaves at least one piece, which break_lines relies on when it
    // takes the last one.
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

}  // namespace

std::vector<std::string> _paragraph_text(std::string_view value) {
    const std::string text = trim(clean_text(value));
    std::vector<std::string> lines;
    // No lines at all, not one empty line, so such a paragraph has no height.
    if (text.empty()) return lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line `end` is npos; the huge count is then clipped by substr to the rest of
        // the text.
        lines.push_back(collapse_white_space(std::string_view(text).substr(start, end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> break_lines(const std::vector<std::string>& source_lines, const FontFace& face,
                                     double size, double width) {
    std::vector<std::string> lines;
    const double blank = face.text_width(" ", size);
    for (const std::string& source : source_lines) {
        if (source.empty()) {
            lines.emplace_back();
            continue;
        }
        std::string current;
        double current_width = 0;
        for (const std::string& word : split_blanks(source)) {
            const double w = face.text_width(word, size);
            // With a width of 100, a blank of 3 and words of 40, 50 and 20, the first two make 93;
            // adding the third would make 116, so it opens the next line.
            if (!current.empty() && current_width + blank + w <= width + FIT_TOLERANCE) {
                current += ' ';
                current += word;
                current_width += blank + w;
                continue;
            }
            if (!current.empty()) lines.push_back(std::move(current));
            current.clear();
            current_width = 0;
            if (w <= width + FIT_TOLERANCE) {
                current = word;
                current_width = w;
                continue;
            }
            std::vector<std::string> pieces = cut_word(word, face, size, width);
            // All pieces but the last become full lines. The last one stays open, so the following
            // words can join it.
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) lines.push_back(std::move(pieces[i]));
            current = std::move(pieces.back());
            // Measured again because cut_word returns the pieces without their widths.
            current_width = face.text_width(current, size);
        }
        lines.push_back(std::move(current));
    }
    return lines;
}

}  // namespace pelora
