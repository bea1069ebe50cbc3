#include "profiles/json_limits.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/secure_memory.h"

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
    serializer.dump(value, /*pretty_print=*/false, /*ensure_ascii=*/false, /*indent_step=*/0);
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
