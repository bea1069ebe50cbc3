// The folder and file name of a generated document.
#include <unicode/unistr.h>

#include <cstdio>

#include "app/paths.h"
#include "app/text.h"
#include "documents/document_builders.h"
#include "documents/generated_documents.h"
#include "app/local_time.h"

namespace pelora {

namespace {

// Counted in code points, not bytes: 80 Greek letters take 160 bytes in UTF-8.
constexpr std::size_t OWNER_NAME_LENGTH = 80;
constexpr const char* NAMELESS_OWNER = "ΕΓΓΡΑΦΟ";

// Control characters and the punctuation that Windows does not allow in file names.
bool forbidden_in_file_name(UChar32 c) {
    return c < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
           c == '?' || c == '*';
}

// ASCII only, so Greek letters in a document kind are replaced too.
bool kind_character(UChar32 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Every run of characters for which `replace` holds becomes one "_".
template <class Predicate>
icu::UnicodeString replace_runs(const icu::UnicodeString& text, Predicate replace) {
    icu::UnicodeString out;
    bool in_run = false;
    // Steps by whole code points, two units for a surrogate pair, so no character is split. "a::b"
    // with ':' replaced becomes "a_b".
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        if (replace(c)) {
            if (!in_run) out.append(static_cast<UChar32>('_'));
            in_run = true;
        } else {
            out.append(c);
            in_run = false;
        }
    }
    return out;
}

// Compares single UTF-16 units, so `characters` must hold none that need a surrogate pair. Text
// made up of them entirely becomes empty.
icu::UnicodeString strip(const icu::UnicodeString& text, const icu::UnicodeString& characters) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && characters.indexOf(text.charAt(start)) >= 0) ++start;
    while (end > start && characters.indexOf(text.charAt(end - 1)) >= 0) --end;
    return icu::UnicodeString(text, start, end - start);
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Last name first: "Α/Β" and "Γ Δ" join as "Α/Β_Γ Δ" and end as "Α_Β_Γ_Δ". A blank part is left
// out along with its separator.
std::string owner_name(const nlohmann::ordered_json& owner) {
    std::string name;
    for (const char* field : {"last_name", "first_name"}) {
        const std::string part = trim(field_text(owner, field));
        if (part.empty()) continue;
        if (!name.empty()) name += '_';
        name += part;
    }
    if (name.empty()) return NAMELESS_OWNER;
    icu::UnicodeString text = replace_runs(icu::UnicodeString::fromUTF8(name), forbidden_in_file_name);
    // Each pass folds its own runs, so "a: b" becomes "a_ b" and then "a__b".
    text = replace_runs(text, [](UChar32 c) { return is_white_space(static_cast<char32_t>(c)); });
    text = strip(text, icu::UnicodeString(u"._"));
    // Cutting comes last, so the limit applies to the cleaned name.
    return code_point_prefix(utf8(text), OWNER_NAME_LENGTH);
}

// Underscores already inside the kind are kept as they are; those at its ends are removed.
std::string kind_name(std::string_view kind) {
    const auto text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(kind.data(), static_cast<int32_t>(kind.size())));
    return utf8(
        strip(replace_runs(text, [](UChar32 c) { return !kind_character(c); }), icu::UnicodeString(u"_")));
}

// "20250307_090503".
std::string time_stamp(std::chrono::local_seconds when) {
    // Rounding down to midnight leaves a remainder from 0 up to 24 hours, also for dates before
    // 1970.
    const auto day = std::chrono::floor<std::chrono::days>(when);
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{when - day};
    char text[32];
    // Zero padding gives four-digit years a fixed width, so stamps sort by time as plain text.
    std::snprintf(text, sizeof text, "%04d%02u%02u_%02d%02d%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

}  // namespace

// Just composes the path and touches no disk. Two calls for the same owner and kind within one
// second give the same path; write_new_document creates the folder and picks a numbered name if
// this one is taken.
std::filesystem::path generated_document_path(const std::filesystem::path& base_directory,
                                              const nlohmann::ordered_json& owner,
                                              std::string_view document_kind,
                                              std::optional<std::chrono::local_seconds> now) {
    const std::string file_name = owner_name(owner) + "_" + kind_name(document_kind) + "_" +
                                  time_stamp(now.value_or(current_local_time())) + ".pdf";
    // The name is UTF-8; a char8_t string says so on every system.
    const std::u8string name(reinterpret_cast<const char8_t*>(file_name.data()), file_name.size());
    return base_directory / DOCUMENTS_FOLDER_NAME / std::filesystem::path(name);
}

}  // namespace pelora
