// The quick reader of decrypted backup content against nlohmann's parser:
// arbitrary bytes, cut into arbitrary pieces (empty ones included). When the
// quick reader says complete, nlohmann's parser must accept the same text
// with exactly the same events; when it stops undecided, the events it gave
// must be the first of nlohmann's.
//
// Input: one byte n (taken modulo 16), n bytes of piece lengths, then the
// text; the pieces are cut from the text in turn, the rest is the last one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "profiles/json_quick_reader.h"

namespace {

using ordered_json = nlohmann::ordered_json;

// Every event as a line of text, in order.
struct Recorder {
    std::vector<std::string> events;

    bool null() { return add("null"); }
    bool boolean(bool value) { return add(value ? "true" : "false"); }
    bool number_integer(ordered_json::number_integer_t value) { return add("int " + std::to_string(value)); }
    bool number_unsigned(ordered_json::number_unsigned_t value) { return add("uint " + std::to_string(value)); }
    bool number_float(ordered_json::number_float_t, const std::string& text) { return add("float " + text); }
    bool string(std::string& value) { return add("string " + value); }
    bool binary(ordered_json::binary_t&) { return add("binary"); }
    bool start_object(std::size_t) { return add("{"); }
    bool key(std::string& name) { return add("key " + name); }
    bool end_object() { return add("}"); }
    bool start_array(std::size_t) { return add("["); }
    bool end_array() { return add("]"); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool add(std::string event) {
        events.push_back(std::move(event));
        return true;
    }
};

struct Pieces {
    std::vector<std::string_view> pieces;
    std::size_t next_piece = 0;
    bool next(std::string_view& piece) {
        if (next_piece == pieces.size()) return false;
        piece = pieces[next_piece++];
        return true;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t cuts = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::uint8_t* lengths = data + 1;
    const std::string_view text(reinterpret_cast<const char*>(data + 1 + cuts), size - 1 - cuts);

    Pieces source;
    std::size_t at = 0;
    for (std::size_t i = 0; i < cuts; ++i) {
        const std::size_t length = std::min<std::size_t>(lengths[i], text.size() - at);
        source.pieces.push_back(text.substr(at, length));
        at += length;
    }
    source.pieces.push_back(text.substr(at));

    Recorder quick;
    const auto outcome = pelora::quick_sax_parse(source, quick);
    Recorder full;
    const bool accepted = ordered_json::sax_parse(text, &full);

    if (outcome == pelora::QuickJsonParse::complete) {
        if (!accepted || quick.events != full.events) __builtin_trap();
    } else {
        if (quick.events.size() > full.events.size()) __builtin_trap();
        for (std::size_t i = 0; i < quick.events.size(); ++i)
            if (quick.events[i] != full.events[i]) __builtin_trap();
    }
    return 0;
}
