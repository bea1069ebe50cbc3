#pragma once
// Parsing JSON read from files that anyone could have written.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include <nlohmann/json.hpp>

namespace pelora {

// Deeper than any file of ours; a file nested deeper is damaged or hostile,
// and parsing it would cost memory out of all proportion to its size.
inline constexpr std::size_t MAX_STORED_JSON_DEPTH = 64;

// The JSON value of UTF-8 bytes, or nothing when they are not valid UTF-8 JSON
// or nest arrays and objects deeper than `max_depth`.
std::optional<nlohmann::ordered_json> parse_stored_json(std::span<const std::uint8_t> bytes,
                                                        std::size_t max_depth = MAX_STORED_JSON_DEPTH);

}  // namespace pelora
