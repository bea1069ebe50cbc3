// The text rules that find a candidate's surname and tax number in the text of
// a declaration. They run on ICU regular expressions: Unicode white space for
// \s and case-insensitive matching with Greek case folding (ς, σ and Σ alike).
#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "app/icu_utf8.h"
#include "driving_school/ocr_tax_number.h"
#include "driving_school/pdf_identity.h"

namespace pelora {
namespace {

// A compiled pattern, shared read-only by every thread; each use gets its own matcher.
class Pattern {
public:
    Pattern(const char* utf8_pattern, uint32_t flags) {
        UParseError where{};
        UErrorCode status = U_ZERO_ERROR;
        pattern_.reset(icu::RegexPattern::compile(to_icu(utf8_pattern), flags, where, status));
        if (U_FAILURE(status)) throw std::logic_error(std::string("bad pattern: ") + utf8_pattern);
    }

    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& text) const {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(pattern_->matcher(text, status));
        if (U_FAILURE(status)) throw std::runtime_error("ICU matcher unavailable");
        return m;
    }
    // The matcher keeps a reference to the text: never hand it a temporary.
    std::unique_ptr<icu::RegexMatcher> matcher(icu::UnicodeString&&) const = delete;

    icu::UnicodeString replace_all(const icu::UnicodeString& text, const icu::UnicodeString& with) const {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString out = matcher(text)->replaceAll(with, status);
        if (U_FAILURE(status)) throw std::runtime_error("ICU replace failed");
        return out;
    }

private:
    std::unique_ptr<icu::RegexPattern> pattern_;
};

constexpr uint32_t ANY_CASE = UREGEX_CASE_INSENSITIVE;

// Labels of the fields that follow a surname, each to be followed by ":" or "-".
#define NEXT_FIELD_LABELS                                                                        \
    "(?:ΟΝΟΜΑ(?:\\s+(?:ΠΑΤΕΡΑ|ΜΗΤΕΡΑΣ))?|ΠΑΤΡΩΝΥΜΟ|ΜΗΤΡΩΝΥΜΟ|ΗΜΕΡΟΜΗΝΙΑ|ΗΜΕΡ\\.?(?:\\s+ΓΕΝΝΗΣΗΣ)?" \
    "|Α\\.?\\s*Φ\\.?\\s*Μ\\.?|ΑΔΤ|ΑΡΙΘΜΟΣ|ΚΙΝΗΤΟ|ΤΗΛΕΦΩΝΟ|ΔΙΕΥΘΥΝΣΗ|ΤΟΠΟΣ|EMAIL|E-MAIL)"

const Pattern& surname_label() {
    // The value is the shortest run up to the next field, an empty line or the end.
    static const Pattern p(
        "ΕΠΩΝΥΜΟ\\s*(?:ΥΠΟΨΗΦΙΟΥ)?\\s*[:\\-]?\\s*(.+?)"
        "(?=\\s+" NEXT_FIELD_LABELS "\\s*[:\\-]|\\n\\s*\\n|\\z)",
        ANY_CASE | UREGEX_DOTALL);
    return p;
}

const Pattern& value_is_next_field() {
    static const Pattern p("\\A" NEXT_FIELD_LABELS "\\s*[:\\-]", ANY_CASE);
    return p;
}

const Pattern& candidate_label() {
    static const Pattern p("^\\s*ΥΠΟΨΗΦΙΟΣ\\s*[:\\-]?\\s*([^\\n|]{2,160})", ANY_CASE | UREGEX_MULTILINE);
    return p;
}

const Pattern& tax_label_and_number() {
    static const Pattern p("Α\\.?\\s*Φ\\.?\\s*Μ\\.?\\s*[:\\-]?\\s*([0-9][0-9\\s.\\-]{7,14}[0-9])", ANY_CASE);
    return p;
}

// The tax label as OCR reads it: the dots after its letters come back as
// colons, semicolons or commas, and the colon after it as a semicolon.
const Pattern& ocr_tax_label() {
    static const Pattern p("\\AΑ[.:;,]?\\s*Φ[.:;,]?\\s*Μ[.:;,]?\\s*[:;\\-]?\\z", ANY_CASE);
    return p;
}

const Pattern& not_surname_character() {
    static const Pattern p("[^A-Za-zΑ-ΩΆΈΉΊΌΎΏΪΫα-ωάέήίόύώϊϋΐΰ'’\\-\\s]", 0);
    return p;
}

const Pattern& not_digit() {
    static const Pattern p("[^0-9]", 0);
    return p;
}

const Pattern& leading_separators() {
    static const Pattern p("\\A[\\s:;,.\\-–—]+", 0);
    return p;
}

const Pattern& white_space_run() {
    static const Pattern p("\\s+", 0);
    return p;
}

// Code units of the separator run at the start of the text.
int32_t leading_separator_length(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    auto m = leading_separators().matcher(text);
    if (!m->lookingAt(status) || U_FAILURE(status)) return 0;
    const int32_t end = m->end(status);
    return U_FAILURE(status) ? 0 : end;
}

// Separators and white space removed from both ends. The end is found at the
// start of the reversed text: a pattern anchored at the end would be tried
// from every position of a long separator run, in quadratic time.
icu::UnicodeString without_edge_separators(const icu::UnicodeString& text) {
    icu::UnicodeString reversed(text);
    reversed.reverse();  // keeps surrogate pairs in order
    const int32_t head = leading_separator_length(text);
    const int32_t tail = leading_separator_length(reversed);
    if (head + tail >= text.length()) return {};
    return icu::UnicodeString(text, head, text.length() - head - tail);
}

icu::UnicodeString clean(const icu::UnicodeString& value) {
    icu::UnicodeString text(value);
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0)), icu::UnicodeString(u' '));
    text = without_edge_separators(text);
    text = white_space_run().replace_all(text, icu::UnicodeString(u' '));
    return text.trim();
}

icu::UnicodeString group(icu::RegexMatcher& m, int32_t index) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = m.group(index, status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU group failed");
    return out;
}

bool find(icu::RegexMatcher& m) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = m.find(status);
    if (U_FAILURE(status)) throw std::runtime_error("ICU search failed");
    return found;
}

}  // namespace

std::string _clean_field_value(std::string_view value) { return from_icu(clean(to_icu(value))); }

std::string extract_surname_from_text(std::string_view text) {
    if (text.empty()) return {};
    const icu::UnicodeString plain = to_icu(_without_accents(text));

    auto labelled = surname_label().matcher(plain);
    if (find(*labelled)) {
        const icu::UnicodeString value = group(*labelled, 1);
        // "Επώνυμο:" left blank with the next field on the following line: the
        // value would otherwise swallow that field's label and value.
        UErrorCode status = U_ZERO_ERROR;
        if (value_is_next_field().matcher(value)->lookingAt(status)) return {};
        const icu::UnicodeString kept = not_surname_character().replace_all(clean(value), icu::UnicodeString());
        return from_icu(clean(kept));
    }

    auto candidate = candidate_label().matcher(plain);
    if (find(*candidate)) {
        const icu::UnicodeString spaced =
            not_surname_character().replace_all(clean(group(*candidate, 1)), icu::UnicodeString(u' '));
        const icu::UnicodeString words = clean(spaced);
        const int32_t blank = words.indexOf(u' ');
        return from_icu(blank < 0 ? words : icu::UnicodeString(words, 0, blank));
    }
    return {};
}

std::optional<OcrTaxLabel> _find_ocr_tax_label(const std::vector<std::string>& words) {
    constexpr std::size_t MOST_LABEL_WORDS = 3;  // "Α." "Φ." "Μ.:"
    for (std::size_t first = 0; first < words.size(); ++first) {
        // The longest label first: a colon or hyphen read as a word of its own belongs to it.
        for (std::size_t count = std::min(MOST_LABEL_WORDS, words.size() - first); count > 0; --count) {
            std::string joined;
            for (std::size_t i = first; i < first + count; ++i) joined += (i > first ? " " : "") + words[i];
            const icu::UnicodeString plain = to_icu(_without_accents(joined));
            UErrorCode status = U_ZERO_ERROR;
            if (ocr_tax_label().matcher(plain)->matches(status)) return OcrTaxLabel{first, count};
        }
    }
    return std::nullopt;
}

std::string extract_tax_id_from_text(std::string_view text) {
    if (text.empty()) return {};
    const icu::UnicodeString plain = to_icu(_without_accents(text));
    auto m = tax_label_and_number().matcher(plain);
    if (!find(*m)) return {};
    const icu::UnicodeString digits = not_digit().replace_all(group(*m, 1), icu::UnicodeString());
    return digits.length() == 9 ? from_icu(digits) : std::string();
}

}  // namespace pelora
