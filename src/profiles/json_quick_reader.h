#pragma once
// A quick reading of the JSON we write ourselves, for large texts that come
// in pieces (decrypted backups). It gives a parser-event handler the same
// events as nlohmann's sax_parse, but only for texts it is sure about: plain
// texts with the short escapes, non-negative whole numbers of up to 18
// digits, true, false and null. For anything else, including every error,
// it stops undecided and the caller parses the whole text again with
// nlohmann's parser and a fresh handler, so that what is accepted, what is
// built and every error stay that parser's own.
//
// Texts are built with their exact size and handed over to be moved, and
// the working buffer is wiped, so that a password read here leaves no
// fragment in freed memory.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/secure_memory.h"

namespace pelora {

enum class QuickJsonParse { complete, undecided };

namespace quick_json_detail {

// The bytes that may follow a leading byte of UTF-8, as nlohmann's lexer
// accepts them: the range of the first continuation byte and how many follow
// in 80..BF; no continuation at all for a byte that cannot lead.
struct Utf8Lead {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    std::uint8_t more = 0;  // continuation bytes after the first
    bool valid = false;
};

constexpr Utf8Lead utf8_lead(std::uint8_t byte) {
    if (byte >= 0xC2 && byte <= 0xDF) return {0x80, 0xBF, 0, true};
    if (byte == 0xE0) return {0xA0, 0xBF, 1, true};
    if ((byte >= 0xE1 && byte <= 0xEC) || byte == 0xEE || byte == 0xEF) return {0x80, 0xBF, 1, true};
    if (byte == 0xED) return {0x80, 0x9F, 1, true};
    if (byte == 0xF0) return {0x90, 0xBF, 2, true};
    if (byte >= 0xF1 && byte <= 0xF3) return {0x80, 0xBF, 2, true};
    if (byte == 0xF4) return {0x80, 0x8F, 2, true};
    return {};
}

// Bytes of a text that need no attention: printable ASCII but the quote and the backslash.
constexpr bool is_plain(std::uint8_t byte) {
    return byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\';
}

constexpr bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads pieces from a source with `bool next(std::string_view& piece)`.
template <class Source>
class QuickJsonReader {
public:
    explicit QuickJsonReader(Source& source) : source_(source) {}
    ~QuickJsonReader() {
        secure_wipe(scratch_.data(), scratch_.capacity());
        secure_wipe(text_);
    }
    QuickJsonReader(const QuickJsonReader&) = delete;
    QuickJsonReader& operator=(const QuickJsonReader&) = delete;

    template <class Handler>
    QuickJsonParse parse(Handler& handler) {
        // Open arrays and objects: true for an object.
        std::vector<bool> open;
        if (peek() == 0xEF) return QuickJsonParse::undecided;  // a byte order mark: nlohmann's to judge
        for (;;) {
            // A value.
            skip_space();
            const int c = peek();
            bool closed_at_once = false;
            if (c == '{' || c == '[') {
                ++at_;
                const bool is_object = c == '{';
                if (!(is_object ? handler.start_object(static_cast<std::size_t>(-1))
                                : handler.start_array(static_cast<std::size_t>(-1))))
                    return QuickJsonParse::undecided;
                skip_space();
                if (peek() == (is_object ? '}' : ']')) {
                    ++at_;
                    if (!(is_object ? handler.end_object() : handler.end_array()))
                        return QuickJsonParse::undecided;
                    closed_at_once = true;
                } else {
                    if (open.size() >= MAX_OPEN) return QuickJsonParse::undecided;
                    open.push_back(is_object);
                    if (is_object && !read_key(handler)) return QuickJsonParse::undecided;
                    continue;
                }
            }
            if (!closed_at_once && !read_scalar(c, handler)) return QuickJsonParse::undecided;
            // After a value: a separator, the end of open arrays and objects, or of the text.
            for (;;) {
                skip_space();
                const int next = peek();
                if (open.empty()) return next < 0 ? QuickJsonParse::complete : QuickJsonParse::undecided;
                const bool in_object = open.back();
                if (next == ',') {
                    ++at_;
                    if (in_object && !read_key(handler)) return QuickJsonParse::undecided;
                    break;
                }
                if (next != (in_object ? '}' : ']')) return QuickJsonParse::undecided;
                ++at_;
                if (!(in_object ? handler.end_object() : handler.end_array()))
                    return QuickJsonParse::undecided;
                open.pop_back();
            }
        }
    }

private:
    // The next byte without taking it; -1 at the end of the text.
    int peek() {
        while (at_ == end_) {
            std::string_view piece;
            if (!source_.next(piece)) return -1;
            at_ = reinterpret_cast<const std::uint8_t*>(piece.data());
            end_ = at_ + piece.size();
        }
        return *at_;
    }

    void skip_space() {
        while (is_space(peek())) ++at_;
    }

    template <class Handler>
    bool read_key(Handler& handler) {
        skip_space();
        if (peek() != '"' || !read_text()) return false;
        const bool accepted = handler.key(text_);
        secure_wipe(text_);  // a handler may leave it
        if (!accepted) return false;
        skip_space();
        if (peek() != ':') return false;
        ++at_;
        return true;
    }

    template <class Handler>
    bool read_scalar(int c, Handler& handler) {
        if (c == '"') {
            if (!read_text()) return false;
            const bool accepted = handler.string(text_);
            secure_wipe(text_);
            return accepted;
        }
        if (c >= '0' && c <= '9') {
            std::uint64_t number = 0;
            if (!read_number(number)) return false;
            return handler.number_unsigned(number);
        }
        if (c == 't') return read_word("true") && handler.boolean(true);
        if (c == 'f') return read_word("false") && handler.boolean(false);
        if (c == 'n') return read_word("null") && handler.null();
        return false;  // a negative number, or no value at all
    }

    bool read_word(std::string_view word) {
        for (const char expected : word) {
            if (peek() != static_cast<unsigned char>(expected)) return false;
            ++at_;
        }
        return true;
    }

    // Up to 18 digits, without a leading zero, fraction or exponent: always
    // an unsigned whole number to nlohmann as well.
    bool read_number(std::uint64_t& number) {
        std::size_t digits = 0;
        const bool leading_zero = peek() == '0';
        for (int c = peek(); c >= '0' && c <= '9'; c = peek()) {
            if (++digits > 18 || (leading_zero && digits > 1)) return false;
            number = number * 10 + static_cast<std::uint64_t>(c - '0');
            ++at_;
        }
        const int after = peek();
        return after != '.' && after != 'e' && after != 'E';
    }

    // The text starting at the quote under the cursor, into text_.
    bool read_text() {
        ++at_;  // the opening quote
        if (at_ == end_) return read_text_slowly();
        // Most texts lie whole within a piece and hold no escape: measured,
        // checked and copied once.
        const std::uint8_t* const start = at_;
        const std::uint8_t* p = start;
        for (;;) {
            while (p != end_ && is_plain(*p)) ++p;
            if (p == end_ || *p < 0x80) break;
            const Utf8Lead lead = utf8_lead(*p);
            if (!lead.valid) return false;
            if (end_ - p < 2 + lead.more) break;  // continues in the next piece
            if (p[1] < lead.low || p[1] > lead.high) return false;
            for (std::size_t k = 0; k < lead.more; ++k)
                if (p[2 + k] < 0x80 || p[2 + k] > 0xBF) return false;
            p += 2 + lead.more;
        }
        if (p != end_ && *p == '"') {
            // Constructed, not assigned: a block of the text's own size.
            text_ = std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
            at_ = p + 1;
            return true;
        }
        scratch_.clear();
        append_scratch(start, static_cast<std::size_t>(p - start));
        at_ = p;
        return read_text_slowly();
    }

    // The rest of a text, byte by byte into scratch_: escapes, and bytes
    // across the end of a piece.
    bool read_text_slowly() {
        for (;;) {
            const int c = peek();
            if (c < 0x20) return false;  // the end of the text, or a control character
            ++at_;
            if (c == '"') break;
            if (c == '\\') {
                const int escaped = peek();
                if (escaped < 0) return false;  // the text ends after the backslash
                ++at_;
                switch (escaped) {
                    case '"':
                    case '\\':
                    case '/':
                        push_scratch(static_cast<std::uint8_t>(escaped));
                        break;
                    case 'b':
                        push_scratch('\b');
                        break;
                    case 'f':
                        push_scratch('\f');
                        break;
                    case 'n':
                        push_scratch('\n');
                        break;
                    case 'r':
                        push_scratch('\r');
                        break;
                    case 't':
                        push_scratch('\t');
                        break;
                    default:  // \u, or no escape at all
                        return false;
                }
                continue;
            }
            push_scratch(static_cast<std::uint8_t>(c));
            if (c < 0x80) continue;
            const Utf8Lead lead = utf8_lead(static_cast<std::uint8_t>(c));
            if (!lead.valid) return false;
            for (std::size_t k = 0; k <= lead.more; ++k) {
                const int next = peek();
                if (next < (k == 0 ? lead.low : 0x80) || next > (k == 0 ? lead.high : 0xBF)) return false;
                ++at_;
                push_scratch(static_cast<std::uint8_t>(next));
            }
        }
        text_ = std::string(scratch_.data(), scratch_.size());
        secure_wipe(scratch_.data(), scratch_.size());
        scratch_.clear();
        return true;
    }

    void push_scratch(std::uint8_t byte) { append_scratch(&byte, 1); }

    // Appends to the working buffer; a block it outgrows is wiped.
    void append_scratch(const std::uint8_t* bytes, std::size_t count) {
        if (scratch_.size() + count > scratch_.capacity()) {
            std::vector<char> larger;
            larger.reserve(std::max<std::size_t>({256, scratch_.capacity() * 2, scratch_.size() + count}));
            larger.assign(scratch_.begin(), scratch_.end());
            secure_wipe(scratch_.data(), scratch_.capacity());
            scratch_.swap(larger);
        }
        scratch_.insert(scratch_.end(), reinterpret_cast<const char*>(bytes),
                        reinterpret_cast<const char*>(bytes) + count);
    }

    // Deeper than the handlers of stored JSON allow; only a bound on this reader's own stack.
    static constexpr std::size_t MAX_OPEN = 1024;

    Source& source_;
    const std::uint8_t* at_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    std::vector<char> scratch_;
    std::string text_;  // handed to the handler, which moves it out
};

}  // namespace quick_json_detail

// Parses the text `source` gives piece by piece (`bool next(std::string_view&
// piece)`, false at its end) into the handler's events. `complete`: the text
// is valid JSON and the handler got exactly the events nlohmann's sax_parse
// gives, each accepted. `undecided`: anything else; the handler may have got
// the events of a part of the text and must not be used further.
template <class Source, class Handler>
QuickJsonParse quick_sax_parse(Source& source, Handler& handler) {
    quick_json_detail::QuickJsonReader<Source> reader(source);
    return reader.parse(handler);
}

}  // namespace pelora
