#include "profiles/json_limits.h"

namespace pelora {
namespace {

// Nesting depth of arrays and objects outside strings; stops counting once
// past the limit. Malformed input is left to the parser.
bool nests_deeper_than(std::span<const std::uint8_t> bytes, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const std::uint8_t byte : bytes) {
        if (in_string) {
            if (escaped) escaped = false;
            else if (byte == '\\') escaped = true;
            else if (byte == '"') in_string = false;
        } else if (byte == '"') {
            in_string = true;
        } else if (byte == '[' || byte == '{') {
            if (++depth > max_depth) return true;
        } else if ((byte == ']' || byte == '}') && depth > 0) {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::optional<nlohmann::ordered_json> parse_stored_json(std::span<const std::uint8_t> bytes, std::size_t max_depth) {
    if (nests_deeper_than(bytes, max_depth)) return std::nullopt;
    auto value = nlohmann::ordered_json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace pelora
