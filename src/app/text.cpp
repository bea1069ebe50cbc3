/*
 * Compares, trims and measures UTF-8 text by code point. The folding functions convert to UTF-16,
 * decompose so that accents become separate marks, drop those marks, change case, and convert back
 * before collapsing white space. Splitting, trimming and counting work directly on the UTF-8 bytes
 * and share one definition of white space, so their cuts fall between characters.
 */
#include "app/text.h"

#include "app/icu_utf8.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <stdexcept>
#include <utility>

namespace pelora {
namespace {

// The instances belong to ICU and are shared, so callers get a reference and must not delete it.
const icu::Normalizer2& normalizer(bool compatibility) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n =
        compatibility ? icu::Normalizer2::getNFKDInstance(status) : icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || n == nullptr) throw std::runtime_error("ICU normalizer unavailable");
    return *n;
}

icu::UnicodeString decompose(std::string_view value, bool compatibility) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = normalizer(compatibility).normalize(to_icu(value), status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU normalisation failed");
    return out;
}

// Steps by whole code points, one or two UTF-16 units at a time, so a surrogate pair is tested and
// copied as one character.
template <class Drop>
icu::UnicodeString remove_if(const icu::UnicodeString& text, Drop drop) {
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        if (!drop(c)) out.append(c);
        i += U16_LENGTH(c);
    }
    return out;
}

// The two tests differ: U+0301 meets both, but the Thai vowel sign U+0E31 is a non-spacing mark
// with combining class 0, so only this one drops it.
bool is_non_spacing_mark(UChar32 c) { return u_charType(c) == U_NON_SPACING_MARK; }
bool has_combining_class(UChar32 c) { return u_getCombiningClass(c) != 0; }

}  // namespace

bool is_white_space(char32_t code_point) {
    const auto c = static_cast<UChar32>(code_point);
    if (u_charType(c) == U_SPACE_SEPARATOR) return true;
    // Tab and line breaks are control characters by category, so only their bidirectional class
    // identifies them.
    switch (u_charDirection(c)) {
        case U_WHITE_SPACE_NEUTRAL:
        case U_BLOCK_SEPARATOR:
        case U_SEGMENT_SEPARATOR:
            return true;
        default:
            return false;
    }
}

std::vector<std::string> split_white_space(std::string_view value) {
    std::vector<std::string> pieces;
    std::string current;
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for ill-formed bytes. They are kept as part of the
        // current piece, not dropped or treated as a separator.
        if (c >= 0 && is_white_space(static_cast<char32_t>(c))) {
            if (!current.empty()) pieces.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            current.clear();
        } else {
            current.append(value.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
        }
    }
    if (!current.empty()) pieces.push_back(std::move(current));
    return pieces;
}

std::string collapse_white_space(std::string_view value) {
    std::string out;
    for (const auto& piece : split_white_space(value)) {
        if (!out.empty()) out += ' ';
        out += piece;
    }
    return out;
}

namespace {

// Where the text is left once white space is cut from both ends.
std::pair<std::size_t, std::size_t> trimmed_bounds(std::string_view value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    int32_t begin = 0;
    while (begin < length) {
        int32_t next = begin;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        begin = next;
    }
    int32_t end = length;
    // Stopping at `begin` makes text of nothing but white space come out as an empty range.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, 0, previous, c);
        if (c < 0 || !is_white_space(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return {static_cast<size_t>(begin), static_cast<size_t>(end)};
}

}  // namespace

std::string trim(std::string_view value) {
    const auto [begin, end] = trimmed_bounds(value);
    return std::string(value.substr(begin, end - begin));
}

void trim_in_place(std::string& value) {
    const auto [begin, end] = trimmed_bounds(value);
    if (begin == 0 && end == value.size()) return;
    // The tail goes first, since cutting the front would shift `end`. With "  ab " the bounds are
    // 2 and 4: erasing from 4 leaves "  ab", then dropping two bytes leaves "ab".
    value.erase(end);
    value.erase(0, begin);
}

std::string _without_accents(std::string_view value) {
    return from_icu(remove_if(decompose(value, false), is_non_spacing_mark));
}

std::string _fold_text(std::string_view value) {
    // Marks go before upper-casing, because full upper-casing of a composed "ΐ" would expand it to
    // a letter with separate marks. The root locale keeps the result the same on every system,
    // without rules such as the Turkish dotted I.
    icu::UnicodeString text = remove_if(decompose(value, false), is_non_spacing_mark);
    text.toUpper(icu::Locale::getRoot());
    return collapse_white_space(from_icu(text));
}

std::string normalize_search_text(std::string_view value) {
    if (value.empty()) return {};
    // Compatibility decomposition also splits forms such as the "ﬁ" ligature into plain letters.
    // Case folding turns "ς" into "σ", so "Άλφας" becomes "αλφασ".
    icu::UnicodeString text = remove_if(decompose(value, true), has_combining_class);
    text.foldCase();
    return collapse_white_space(from_icu(text));
}

// Counts decoding steps, so a composed "ά" is 1 although it takes two bytes, and a letter followed
// by a combining accent is 2.
std::size_t code_point_length(std::string_view value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    std::size_t count = 0;
    for (int32_t i = 0; i < length; ++count) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        (void)c;
    }
    return count;
}

std::string code_point_prefix(std::string_view value, std::size_t count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(value.data());
    const auto length = static_cast<int32_t>(value.size());
    int32_t i = 0;
    // Ends at whichever comes first, so a `count` beyond the text returns all of it. For "άβγ" and
    // 2, `i` stops at byte 4, between two characters.
    for (std::size_t taken = 0; i < length && taken < count; ++taken) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        (void)c;
    }
    return std::string(value.substr(0, static_cast<size_t>(i)));
}

}  // namespace pelora
