#pragma once
// JSON read from files that anyone could have written, and JSON that holds
// secrets (passwords): parsed, written and dropped without leaving copies of
// its texts in freed memory.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>

namespace pelora {

// Deeper than any file of ours; a file nested deeper is damaged or hostile,
// and parsing it would cost memory out of all proportion to its size.
inline constexpr std::size_t MAX_STORED_JSON_DEPTH = 64;

// The JSON value of UTF-8 bytes, or nothing when they are not valid UTF-8 JSON
// or nest arrays and objects deeper than `max_depth`. Texts are moved, never
// copied, into the value (a growing object would otherwise copy its members),
// and whatever a failed parse had built is wiped.
std::optional<nlohmann::ordered_json> parse_stored_json(std::span<const std::uint8_t> bytes,
                                                        std::size_t max_depth = MAX_STORED_JSON_DEPTH);

// Compact UTF-8 JSON text of a value that holds secrets: the buffer wipes
// what it held each time it grows. Throws nlohmann's type_error for text
// that is not UTF-8.
std::string dump_secret_json(const nlohmann::ordered_json& value);

// Every text in the value (members' values and array items, at any depth)
// overwritten; the shape stays.
void secure_wipe_json(nlohmann::ordered_json& value);

// Wipes a JSON value when it goes out of scope.
class JsonWipedOnExit {
public:
    explicit JsonWipedOnExit(nlohmann::ordered_json& value) : value_(value) {}
    ~JsonWipedOnExit() { secure_wipe_json(value_); }
    JsonWipedOnExit(const JsonWipedOnExit&) = delete;
    JsonWipedOnExit& operator=(const JsonWipedOnExit&) = delete;

private:
    nlohmann::ordered_json& value_;
};

}  // namespace pelora
