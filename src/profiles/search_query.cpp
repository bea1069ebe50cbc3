#include "profiles/search_query.h"

#include <array>
#include <cctype>

namespace pelora {

std::optional<std::string> tax_number_digits(std::string_view query) {
    const std::size_t start = query.find_first_not_of(" \t");
    if (start == std::string_view::npos) return std::nullopt;
    const std::string_view text = query.substr(start, query.find_last_not_of(" \t") - start + 1);
    std::string digits;
    bool separated = false;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c == ' ' || c == '.' || c == '-') {
            separated = true;
        } else {
            return std::nullopt;
        }
    }
    // Groups of digits between separators: the text begins and ends with a digit.
    if (!separated || digits.size() != 9 || text.front() < '0' || text.front() > '9' || text.back() < '0' ||
        text.back() > '9')
        return std::nullopt;
    return digits;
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
        } else if (c == ';') {
            // The accent key: its mark goes with normalization anyway.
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
