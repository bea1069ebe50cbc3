/*
 * Converts between bytes and Base64 text, in each direction once into a container it returns and
 * once into a buffer of the caller. The container forms work out the size and leave the conversion
 * to the buffer forms, so both give the same result. Encoding looks letters up in one alphabet,
 * and decoding uses the inverse table computed from it at compile time.
 */
#include "app/base64.h"

#include <array>

namespace pelora {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A character's code indexes its value 0 to 63, and -1 marks everything else. "=" is marked too,
// so padding in a wrong place fails like a foreign character. The loop stops at 64 to leave out
// the terminating zero of ALPHABET.
constexpr std::array<std::int8_t, 256> decoding_table() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}
constexpr auto DECODING = decoding_table();

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    // Rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    base64_encode_into(bytes, text.data());
    return text;
}

std::size_t base64_encode_into(std::span<const std::uint8_t> bytes, char* out) {
    char* at = out;
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        at[0] = ALPHABET[(group >> 18) & 63];
        at[1] = ALPHABET[(group >> 12) & 63];
        at[2] = ALPHABET[(group >> 6) & 63];
        at[3] = ALPHABET[group & 63];
        at += 4;
    }
    const std::size_t rest = bytes.size() - i;
    // One or two bytes are left, and the missing ones count as zero bits. The single byte 0x4D
    // gives the group 0x4D0000, hence the values 19 and 16: "TQ==".
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        at[0] = ALPHABET[(group >> 18) & 63];
        at[1] = ALPHABET[(group >> 12) & 63];
        at[2] = rest == 2 ? ALPHABET[(group >> 6) & 63] : '=';
        at[3] = '=';
        at += 4;
    }
    return static_cast<std::size_t>(at - out);
}

std::optional<std::vector<std::uint8_t>> strict_base64_decode(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    // Room for the unpadded case; the resize below cuts off the one or two bytes that padding
    // takes away.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const auto size = strict_base64_decode_into(text, bytes.data());
    if (!size) return std::nullopt;
    bytes.resize(*size);
    return bytes;
}

std::optional<std::size_t> strict_base64_decode_into(std::string_view text, std::uint8_t* out) {
    if (text.size() % 4 != 0) return std::nullopt;
    if (text.empty()) return 0;
    std::size_t padding = 0;
    // The text has at least four characters here, so the index size - 2 is valid.
    if (text.back() == '=') padding = (text[text.size() - 2] == '=') ? 2 : 1;
    // Through unsigned char, because a plain char may be signed and would give a negative index.
    const auto value_of = [](char c) { return DECODING[static_cast<unsigned char>(c)]; };
    std::uint8_t* at = out;
    // Every group but the last: four characters of the alphabet each.
    const std::size_t whole = text.size() - 4;
    for (std::size_t i = 0; i < whole; i += 4) {
        const std::int8_t a = value_of(text[i]), b = value_of(text[i + 1]), c = value_of(text[i + 2]),
                          d = value_of(text[i + 3]);
        // The values are 0 to 63 or -1, so the OR is negative exactly when one of them is -1.
        if ((a | b | c | d) < 0) return std::nullopt;
        const std::uint32_t group =
            (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | std::uint32_t(d);
        at[0] = static_cast<std::uint8_t>(group >> 16);
        at[1] = static_cast<std::uint8_t>(group >> 8);
        at[2] = static_cast<std::uint8_t>(group);
        at += 3;
    }
    // The last group, where a padding "=" stands for zero bits.
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if (k >= 4 - padding) {
            group <<= 6;
            continue;
        }
        const std::int8_t value = value_of(text[whole + k]);
        if (value < 0) return std::nullopt;
        group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    *at++ = static_cast<std::uint8_t>(group >> 16);
    // Each "=" drops one byte: "TQ==" has the group 0x4D0000 and writes 0x4D alone.
    if (padding < 2) *at++ = static_cast<std::uint8_t>(group >> 8);
    if (padding < 1) *at++ = static_cast<std::uint8_t>(group);
    return static_cast<std::size_t>(at - out);
}

}  // namespace pelora
