// Arbitrary bytes, invalid UTF-8 included, as the text of a declaration and as
// the words of a recognised line: the rules never fail, the surname is valid
// UTF-8 without line breaks and the tax number nine digits or nothing.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driving_school/ocr_tax_number.h"
#include "driving_school/pdf_identity.h"

namespace {

bool valid_utf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        if (c < 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string surname = pelora::extract_surname_from_text(text);
    if (!valid_utf8(surname) || surname.find('\n') != std::string::npos) __builtin_trap();

    const std::string tax_id = pelora::extract_tax_id_from_text(text);
    if (!tax_id.empty() &&
        (tax_id.size() != 9 || tax_id.find_first_not_of("0123456789") != std::string::npos))
        __builtin_trap();

    if (!valid_utf8(pelora::_clean_field_value(text))) __builtin_trap();

    std::vector<std::string> words;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == ' ') {
            if (at > start) words.emplace_back(text.substr(start, at - start));
            start = at + 1;
        }
    }
    if (const auto label = pelora::_find_ocr_tax_label(words)) {
        if (label->word_count == 0 || label->first_word + label->word_count > words.size()) __builtin_trap();
    }
    return 0;
}
