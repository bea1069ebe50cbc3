#pragma once
// JSON read from files that anyone could have written, and JSON that holds
// secrets (passwords): parsed, written and dropped without leaving copies of
// its texts in freed memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/secure_memory.h"

namespace pelora {

// Deeper than any file of ours; a file nested deeper is damaged or hostile,
// and parsing it would cost memory out of all proportion to its size.
inline constexpr std::size_t MAX_STORED_JSON_DEPTH = 64;

// Every text in the value (members' values and array items, at any depth)
// overwritten; the shape stays.
void secure_wipe_json(nlohmann::ordered_json& value);

// Builds a value from nlohmann's parser (SAX) events, as parse_stored_json
// does; a repeated member name: the last one wins. Whatever it still holds
// when dropped is wiped. nlohmann's own builder inserts members into the
// object as they come, and its object (a vector of pairs with const keys)
// copies every member when it grows; here members wait in a plain vector and
// move into an object sized once. Texts are moved out of the parser.
class SecretJsonBuilder {
public:
    explicit SecretJsonBuilder(std::size_t max_depth) : max_depth_(max_depth) {}
    ~SecretJsonBuilder() {
        for (auto& frame : frames_) {  // those not in use are empty
            for (auto& item : frame.items) secure_wipe_json(item);
            for (auto& [key, member] : frame.members) {
                secure_wipe(key);
                secure_wipe_json(member);
            }
            secure_wipe(frame.key);
        }
        if (root_) secure_wipe_json(*root_);
    }
    SecretJsonBuilder(const SecretJsonBuilder&) = delete;
    SecretJsonBuilder& operator=(const SecretJsonBuilder&) = delete;

    std::optional<nlohmann::ordered_json> take() { return std::exchange(root_, std::nullopt); }

    bool null() { return put(nlohmann::ordered_json()); }
    bool boolean(bool value) { return put(nlohmann::ordered_json(value)); }
    bool number_integer(nlohmann::ordered_json::number_integer_t value) {
        return put(nlohmann::ordered_json(value));
    }
    bool number_unsigned(nlohmann::ordered_json::number_unsigned_t value) {
        return put(nlohmann::ordered_json(value));
    }
    bool number_float(nlohmann::ordered_json::number_float_t value, const std::string&) {
        return put(nlohmann::ordered_json(value));
    }
    bool string(std::string& value) { return put(nlohmann::ordered_json(std::move(value))); }
    bool binary(nlohmann::ordered_json::binary_t&) { return false; }  // never in JSON text

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        frames_[depth_ - 1].key = std::move(name);
        return true;
    }
    bool end_object() {
        Frame& frame = frames_[depth_ - 1];
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        auto& members = object.get_ref<nlohmann::ordered_json::object_t&>();
        members.reserve(frame.members.size());
        // A few members are looked up one by one; past that by their names'
        // hashes, so that an object of many members (a crafted file) costs
        // time in proportion to their number, not its square.
        std::unordered_map<std::string_view, std::size_t> positions;
        const bool hashed = frame.members.size() > MAX_MEMBERS_LOOKED_UP_IN_TURN;
        if (hashed) positions.reserve(frame.members.size());
        for (auto& [key, member] : frame.members) {
            std::size_t position = members.size();
            if (hashed) {
                if (const auto found = positions.find(key); found != positions.end()) position = found->second;
            } else {
                for (std::size_t at = 0; at < members.size(); ++at)
                    if ((members.begin() + static_cast<std::ptrdiff_t>(at))->first == key) position = at;
            }
            if (position == members.size()) {
                // The block is sized once: the names stay where the hashes point.
                members.emplace_back(std::move(key), std::move(member));
                if (hashed) positions.emplace(members.back().first, position);
            } else {  // a repeated name: the last one wins, as JSON readers do
                auto& kept = (members.begin() + static_cast<std::ptrdiff_t>(position))->second;
                secure_wipe_json(kept);
                kept = std::move(member);
            }
        }
        frame.members.clear();  // moved from; the block stays for the next object at this depth
        --depth_;
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Frame& frame = frames_[depth_ - 1];
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        array.get_ref<nlohmann::ordered_json::array_t&>() = std::move(frame.items);
        frame.items.clear();
        --depth_;
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    static constexpr std::size_t MAX_MEMBERS_LOOKED_UP_IN_TURN = 16;

    struct Frame {
        bool is_object = false;
        std::vector<nlohmann::ordered_json> items;
        std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
        std::string key;
    };

    bool open(bool is_object) {
        if (depth_ >= max_depth_) return false;
        if (frames_.size() == depth_) frames_.emplace_back();
        frames_[depth_++].is_object = is_object;
        return true;
    }

    bool put(nlohmann::ordered_json&& value) {
        if (depth_ == 0) {
            root_ = std::move(value);
            return true;
        }
        Frame& frame = frames_[depth_ - 1];
        if (frame.is_object)
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.items.push_back(std::move(value));
        return true;
    }

    std::size_t max_depth_;
    // Frames of the open arrays and objects, the first depth_ of them; the
    // others are kept empty with their blocks, so that the members of a
    // profile do not need a block of their own each time.
    std::vector<Frame> frames_;
    std::size_t depth_ = 0;
    std::optional<nlohmann::ordered_json> root_;
};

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

// Receives serialized JSON text piece by piece, in order. A piece is valid
// only during the call; its buffer is wiped afterwards.
using JsonTextSink = std::function<void(std::string_view piece)>;

// The same text as dump_secret_json, handed to the sink in pieces of a few
// KiB instead of being held whole. On type_error (text that is not UTF-8)
// the sink may already have received the text before it.
void dump_secret_json(const nlohmann::ordered_json& value, const JsonTextSink& sink);

// The length of the compact text dump_secret_json writes for a value, to size
// a buffer before writing: exact for texts (valid UTF-8), whole numbers, true,
// false and null, an upper bound for other numbers.
std::size_t serialized_size_hint(const nlohmann::ordered_json& value);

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
