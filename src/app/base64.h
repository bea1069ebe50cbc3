#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelora {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// Only the standard alphabet, a length that is a multiple of four and at most
// two "=" at the very end; anything else (white space, URL-safe letters,
// missing padding) gives nothing.
std::optional<std::vector<std::uint8_t>> strict_base64_decode(std::string_view text);

}  // namespace pelora
