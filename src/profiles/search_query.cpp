#include "profiles/search_query.h"

#include <array>
#include <cctype>
#include <vector>

namespace pelora {

namespace {

// The length of a separator at the start of `text` (a blank, tab, dot, dash,
// no-break space U+00A0, thin space U+2009 or narrow no-break space U+202F),
// or 0.
std::size_t separator_length(std::string_view text) {
    if (text.empty()) return 0;
    if (text[0] == ' ' || text[0] == '\t' || text[0] == '.' || text[0] == '-') return 1;
    if (text.starts_with("\xC2\xA0")) return 2;
    if (text.starts_with("\xE2\x80\x89") || text.starts_with("\xE2\x80\xAF")) return 3;
    return 0;
}

}  // namespace

std::optional<std::string> tax_number_digits(std::string_view query) {
    std::vector<std::size_t> groups;  // digits in each group
    std::string digits;
    bool pending_separator = false;
    for (std::size_t at = 0; at < query.size();) {
        const char c = query[at];
        if (c >= '0' && c <= '9') {
            if (groups.empty() || pending_separator) groups.push_back(0);
            pending_separator = false;
            ++groups.back();
            digits += c;
            ++at;
        } else if (const std::size_t length = separator_length(query.substr(at)); length > 0) {
            pending_separator = !groups.empty();
            at += length;
        } else {
            return std::nullopt;
        }
    }
    if (groups.size() < 2) return std::nullopt;  // one group is a plain query already
    if (digits.size() == 9) return digits;
    // The beginning of a number, in groups of three as it is read out.
    if (digits.size() > 9) return std::nullopt;
    for (std::size_t i = 0; i + 1 < groups.size(); ++i)
        if (groups[i] != 3) return std::nullopt;
    return digits;
}

std::optional<std::string> punctuation_as_blanks(std::string_view query) {
    std::string text;
    text.reserve(query.size());
    bool changed = false;
    for (std::size_t at = 0; at < query.size(); ++at) {
        const auto byte = static_cast<unsigned char>(query[at]);
        if (byte < 0x80 && std::ispunct(byte) && query[at] != '_' && query[at] != '@') {
            text += ' ';
            changed = true;
        } else if (query.substr(at, 2) == "\xC2\xB7" || query.substr(at, 2) == "\xCE\x87") {
            text += ' ';  // the middle dot and the Greek ano teleia
            ++at;
            changed = true;
        } else {
            text += query[at];
        }
    }
    if (!changed) return std::nullopt;
    return text;
}

std::optional<std::string> greek_layout_form(std::string_view query) {
    // The letters on the keys a to z of the standard Greek layout.
    static constexpr std::array<const char*, 26> KEYS = {"α", "β", "ψ", "δ", "ε", "φ", "γ", "η", "ι",
                                                         "ξ", "κ", "λ", "μ", "ν", "ο", "π", ";", "ρ",
                                                         "σ", "τ", "θ", "ω", "ς", "χ", "υ", "ζ"};
    std::string greek;
    bool letters = false;
    for (const char c : query) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isspace(byte)) {
            greek += c;
        } else if (c == ';' || c == ':') {
            // The accent and diaeresis keys: their marks go with normalization anyway.
        } else if (byte < 0x80 && std::isalpha(byte)) {
            greek += KEYS[static_cast<std::size_t>(std::tolower(byte) - 'a')];
            letters = true;
        } else {
            return std::nullopt;
        }
    }
    if (!letters) return std::nullopt;
    return greek;
}

}  // namespace pelora
