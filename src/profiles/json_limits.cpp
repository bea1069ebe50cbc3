#include "profiles/json_limits.h"

#include <algorithm>
#include <ostream>
#include <streambuf>
#include <utility>
#include <vector>

#include "platform/secure_memory.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

// Builds the value from parser events. nlohmann's own builder inserts members
// into the object as they come, and its object (a vector of pairs with const
// keys) copies every member when it grows; here members wait in a plain vector
// and move into an object sized once. Texts are moved out of the parser.
class SecretDomBuilder {
public:
    explicit SecretDomBuilder(std::size_t max_depth) : max_depth_(max_depth) {}
    ~SecretDomBuilder() {
        for (auto& frame : frames_) {
            for (auto& item : frame.items) secure_wipe_json(item);
            for (auto& [key, member] : frame.members) {
                secure_wipe(key);
                secure_wipe_json(member);
            }
            secure_wipe(frame.key);
        }
        if (root_) secure_wipe_json(*root_);
    }
    SecretDomBuilder(const SecretDomBuilder&) = delete;
    SecretDomBuilder& operator=(const SecretDomBuilder&) = delete;

    std::optional<ordered_json> take() { return std::exchange(root_, std::nullopt); }

    bool null() { return put(ordered_json()); }
    bool boolean(bool value) { return put(ordered_json(value)); }
    bool number_integer(ordered_json::number_integer_t value) { return put(ordered_json(value)); }
    bool number_unsigned(ordered_json::number_unsigned_t value) { return put(ordered_json(value)); }
    bool number_float(ordered_json::number_float_t value, const std::string&) {
        return put(ordered_json(value));
    }
    bool string(std::string& value) { return put(ordered_json(std::move(value))); }
    bool binary(ordered_json::binary_t&) { return false; }  // never in JSON text

    bool start_object(std::size_t) { return open(true); }
    bool key(std::string& name) {
        frames_.back().key = std::move(name);
        return true;
    }
    bool end_object() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        ordered_json object = ordered_json::object();
        auto& members = object.get_ref<ordered_json::object_t&>();
        members.reserve(frame.members.size());
        for (auto& [key, member] : frame.members) {
            const auto existing = members.find(key);
            if (existing == members.end()) {
                members.emplace_back(std::move(key), std::move(member));
            } else {  // a repeated name: the last one wins, as JSON readers do
                secure_wipe_json(existing->second);
                existing->second = std::move(member);
            }
        }
        return put(std::move(object));
    }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        ordered_json array = ordered_json::array();
        array.get_ref<ordered_json::array_t&>() = std::move(frame.items);
        return put(std::move(array));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    struct Frame {
        bool is_object = false;
        std::vector<ordered_json> items;
        std::vector<std::pair<std::string, ordered_json>> members;
        std::string key;
    };

    bool open(bool is_object) {
        if (frames_.size() >= max_depth_) return false;
        frames_.emplace_back().is_object = is_object;
        return true;
    }

    bool put(ordered_json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return true;
        }
        Frame& frame = frames_.back();
        if (frame.is_object)
            frame.members.emplace_back(std::move(frame.key), std::move(value));
        else
            frame.items.push_back(std::move(value));
        return true;
    }

    std::size_t max_depth_;
    std::vector<Frame> frames_;
    std::optional<ordered_json> root_;
};

// An output buffer for the serializer that never leaves a copy behind when
// it grows.
class WipingStringBuffer : public std::streambuf {
public:
    explicit WipingStringBuffer(std::string& out) : out_(out) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        append(&c, 1);
        return ch;
    }
    std::streamsize xsputn(const char* data, std::streamsize count) override {
        append(data, static_cast<std::size_t>(count));
        return count;
    }

private:
    void append(const char* data, std::size_t count) {
        if (out_.size() + count > out_.capacity()) {
            std::string larger;
            larger.reserve(std::max(out_.capacity() * 2, out_.size() + count));
            larger.append(out_);
            secure_wipe(out_);
            out_.swap(larger);
        }
        out_.append(data, count);
    }

    std::string& out_;
};

}  // namespace

std::optional<ordered_json> parse_stored_json(std::span<const std::uint8_t> bytes, std::size_t max_depth) {
    SecretDomBuilder builder(max_depth);
    if (!ordered_json::sax_parse(bytes.begin(), bytes.end(), &builder)) return std::nullopt;
    return builder.take();
}

std::string dump_secret_json(const ordered_json& value) {
    std::string text;
    text.reserve(256);
    try {
        WipingStringBuffer buffer(text);
        std::ostream out(&buffer);
        out.exceptions(std::ios::badbit);
        out << value;  // compact: the stream's width is 0
    } catch (...) {
        secure_wipe(text);
        throw;
    }
    return text;
}

void secure_wipe_json(ordered_json& value) {
    if (value.is_string()) {
        secure_wipe(value.get_ref<std::string&>());
    } else if (value.is_object()) {
        for (auto& member : value.get_ref<ordered_json::object_t&>()) secure_wipe_json(member.second);
    } else if (value.is_array()) {
        for (auto& item : value.get_ref<ordered_json::array_t&>()) secure_wipe_json(item);
    }
}

}  // namespace pelora
