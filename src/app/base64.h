#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pelora {

std::string base64_encode(std::span<const std::uint8_t> bytes);

// The same encoding into `out`, which has room for (bytes.size() + 2) / 3 * 4
// characters; the number of characters written.
std::size_t base64_encode_into(std::span<const std::uint8_t> bytes, char* out);

// Only the standard alphabet, a length that is a multiple of four and at most
// two "=" at the very end; anything else (white space, URL-safe letters,
// missing padding) gives nothing.
std::optional<std::vector<std::uint8_t>> strict_base64_decode(std::string_view text);

// The same decoding into `out`, which has room for text.size() / 4 * 3
// bytes: the number of bytes written, or nothing where strict_base64_decode
// gives nothing (`out` then holds a partial result).
std::optional<std::size_t> strict_base64_decode_into(std::string_view text, std::uint8_t* out);

}  // namespace pelora
