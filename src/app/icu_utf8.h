#pragma once
// UTF-8 to and from ICU's UTF-16 strings, for code that works on ICU directly.
// Invalid UTF-8 becomes U+FFFD.
#include <unicode/unistr.h>

#include <string>
#include <string_view>

namespace pelora {

inline icu::UnicodeString to_icu(std::string_view value) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(value.data(), static_cast<int32_t>(value.size())));
}

inline std::string from_icu(const icu::UnicodeString& value) {
    std::string out;
    value.toUTF8String(out);
    return out;
}

}  // namespace pelora
