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
    SecretJsonBuilder builder(max_depth);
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
