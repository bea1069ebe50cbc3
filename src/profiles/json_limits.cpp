#include "profiles/json_limits.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/secure_memory.h"
#include "profiles/json_quick_reader.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

// The serializer's output, collected in a fixed buffer and handed on when
// full. nlohmann's stream output goes through std::ostream::write for
// every few characters, which costs more than the serializing itself.
class PieceOutput final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit PieceOutput(const JsonTextSink& sink) : sink_(sink) {}
    ~PieceOutput() override { secure_wipe(buffer_.data(), buffer_.size()); }
    PieceOutput(const PieceOutput&) = delete;
    PieceOutput& operator=(const PieceOutput&) = delete;

    void write_character(char c) override {
        if (used_ == buffer_.size()) flush();
        buffer_[used_++] = c;
    }
    void write_characters(const char* data, std::size_t count) override {
        while (count > 0) {
            if (used_ == buffer_.size()) flush();
            const std::size_t taken = std::min(count, buffer_.size() - used_);
            std::memcpy(buffer_.data() + used_, data, taken);
            used_ += taken;
            data += taken;
            count -= taken;
        }
    }
    void flush() {
        if (used_ == 0) return;
        sink_(std::string_view(buffer_.data(), used_));
        used_ = 0;
    }

private:
    const JsonTextSink& sink_;
    std::array<char, 16 * 1024> buffer_{};
    std::size_t used_ = 0;
};

// Texts that the serializer writes as they are: printable ASCII but the
// quote and the backslash, and well-formed UTF-8.
bool needs_no_escape(std::string_view text) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    while (p != end) {
        if (quick_json_detail::is_plain(*p)) {
            ++p;
            continue;
        }
        if (*p < 0x80) return false;
        const auto lead = quick_json_detail::utf8_lead(*p);
        if (!lead.valid || end - p < 2 + lead.more || p[1] < lead.low || p[1] > lead.high) return false;
        for (std::size_t k = 0; k < lead.more; ++k)
            if (p[2 + k] < 0x80 || p[2 + k] > 0xBF) return false;
        p += 2 + lead.more;
    }
    return true;
}

// The compact text of a value, as nlohmann's serializer writes it: texts
// that need no escape and whole numbers are written here, every other text
// or number by the serializer itself (which escapes, or throws type_error
// for text that is not UTF-8). The serializer writes each text through a
// state machine byte by byte; most of ours need no escape at all.
class CompactWriter {
public:
    CompactWriter(PieceOutput& out, nlohmann::detail::serializer<ordered_json>& serializer)
        : out_(out), serializer_(serializer) {}

    void value(const ordered_json& value) {
        switch (value.type()) {
            case ordered_json::value_t::object: {
                out_.write_character('{');
                bool first = true;
                for (const auto& [key, member] : value.get_ref<const ordered_json::object_t&>()) {
                    if (!first) out_.write_character(',');
                    first = false;
                    name(key);
                    out_.write_character(':');
                    this->value(member);
                }
                out_.write_character('}');
                return;
            }
            case ordered_json::value_t::array: {
                out_.write_character('[');
                bool first = true;
                for (const auto& item : value.get_ref<const ordered_json::array_t&>()) {
                    if (!first) out_.write_character(',');
                    first = false;
                    this->value(item);
                }
                out_.write_character(']');
                return;
            }
            case ordered_json::value_t::string: {
                const auto& text = value.get_ref<const std::string&>();
                if (needs_no_escape(text))
                    quoted(text);
                else
                    serializer_.dump(value, false, false, 0);
                return;
            }
            case ordered_json::value_t::number_unsigned:
                whole_number(value.get<std::uint64_t>());
                return;
            case ordered_json::value_t::number_integer:
                whole_number(value.get<std::int64_t>());
                return;
            default:  // null, true, false, fractions
                serializer_.dump(value, false, false, 0);
        }
    }

private:
    void quoted(std::string_view text) {
        out_.write_character('"');
        out_.write_characters(text.data(), text.size());
        out_.write_character('"');
    }

    void name(const std::string& key) {
        if (needs_no_escape(key)) {
            quoted(key);
            return;
        }
        ordered_json escaped(key);
        JsonWipedOnExit wipe(escaped);
        serializer_.dump(escaped, false, false, 0);
    }

    template <class Number>
    void whole_number(Number number) {
        std::array<char, 24> digits{};
        const auto result = std::to_chars(digits.data(), digits.data() + digits.size(), number);
        out_.write_characters(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    }

    PieceOutput& out_;
    nlohmann::detail::serializer<ordered_json>& serializer_;
};

// Appends to a text that holds secrets; when it moves to a larger block,
// the old block is wiped.
void append_wiping(std::string& out, std::string_view piece) {
    if (out.size() + piece.size() > out.capacity()) {
        std::string larger;
        larger.reserve(std::max(out.capacity() * 2, out.size() + piece.size()));
        larger.append(out);
        secure_wipe(out);
        out.swap(larger);
    }
    out.append(piece);
}

// The serializer's form of a text: quotes, and an escape for the quote, the
// backslash and every control character (two characters for the five with
// a letter, six for the others).
std::size_t serialized_text_size(std::string_view text) {
    std::size_t size = text.size() + 2;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\' || byte == '\b' || byte == '\f' || byte == '\n' || byte == '\r' ||
            byte == '\t')
            size += 1;
        else if (byte < 0x20)
            size += 5;
    }
    return size;
}

std::size_t decimal_digits(std::uint64_t value) {
    std::size_t digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits;
}

}  // namespace

std::size_t serialized_size_hint(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::object: {
            const auto& members = value.get_ref<const ordered_json::object_t&>();
            std::size_t size = 2 + (members.empty() ? 0 : members.size() - 1);  // braces and commas
            for (const auto& [key, member] : members)
                size += serialized_text_size(key) + 1 + serialized_size_hint(member);
            return size;
        }
        case ordered_json::value_t::array: {
            const auto& items = value.get_ref<const ordered_json::array_t&>();
            std::size_t size = 2 + (items.empty() ? 0 : items.size() - 1);
            for (const auto& item : items) size += serialized_size_hint(item);
            return size;
        }
        case ordered_json::value_t::string:
            return serialized_text_size(value.get_ref<const std::string&>());
        case ordered_json::value_t::boolean:
            return value.get<bool>() ? 4 : 5;
        case ordered_json::value_t::number_unsigned:
            return decimal_digits(value.get<std::uint64_t>());
        case ordered_json::value_t::number_integer: {
            const auto number = value.get<std::int64_t>();
            return number < 0 ? 1 + decimal_digits(0 - static_cast<std::uint64_t>(number))
                              : decimal_digits(static_cast<std::uint64_t>(number));
        }
        case ordered_json::value_t::number_float:
            return 24;  // the longest a double is written
        default:
            return 4;  // null; binary values never reach JSON text
    }
}

std::optional<ordered_json> parse_stored_json(std::span<const std::uint8_t> bytes, std::size_t max_depth) {
    SecretJsonBuilder builder(max_depth);
    if (!ordered_json::sax_parse(bytes.begin(), bytes.end(), &builder)) return std::nullopt;
    return builder.take();
}

std::string dump_secret_json(const ordered_json& value) {
    std::string text;
    text.reserve(256);
    try {
        dump_secret_json(value, [&text](std::string_view piece) { append_wiping(text, piece); });
    } catch (...) {
        secure_wipe(text);
        throw;
    }
    return text;
}

void dump_secret_json(const ordered_json& value, const JsonTextSink& sink) {
    const auto output = std::make_shared<PieceOutput>(sink);
    // Compact, UTF-8 as it is, refusing text that is not UTF-8: what
    // `stream << value` writes.
    nlohmann::detail::serializer<ordered_json> serializer(output, ' ',
                                                          nlohmann::detail::error_handler_t::strict);
    CompactWriter(*output, serializer).value(value);
    output->flush();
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
