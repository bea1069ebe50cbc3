/*
 * Pins down how a surname and a nine-digit tax number are picked from loosely formatted Greek
 * text, with tables of input and expected result. The two text extractors run as parameterised
 * suites that share one case type, and an empty expected string stands for nothing found. Separate
 * tests cover finding the tax label among single words, trimming a field value, and the time taken
 * on long runs of dots.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "driving_school/ocr_tax_number.h"
#include "driving_school/pdf_identity.h"

namespace pelora {
namespace {

struct TextCase {
    // Doubles as the test name in both suites, so it must be unique within its suite and made of
    // letters and digits, as GoogleTest requires.
    const char* name;
    std::string text;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup in the type's namespace and prints the short
// name instead of a dump of the struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class SurnameRules : public ::testing::TestWithParam<TextCase> {};

TEST_P(SurnameRules, FindsTheSurname) {
    EXPECT_EQ(extract_surname_from_text(GetParam().text), GetParam().expected) << GetParam().text;
}

// A following label ends the value if a colon or hyphen comes right after it, so "Ημερομηνία:"
// stops the surname, but "Ημερομηνία Γέννησης:" does not and its words stay in the result.
// "Υποψήφιος" at a line start is the fallback and gives a single word. It is tried when "Επώνυμο"
// stands bare at the end of the text; "Επώνυμο:" with nothing behind it counts as found and yields
// an empty surname.
INSTANTIATE_TEST_SUITE_P(
    Cases, SurnameRules,
    ::testing::Values(
        TextCase{"AccentsGoCaseStays", "Επώνυμο: Παπαδόπουλος\nΌνομα: Γιώργος", "Παπαδοπουλος"},
        TextCase{"CandidateWordAfterLabel", "ΕΠΩΝΥΜΟ ΥΠΟΨΗΦΙΟΥ: ΠΑΠΑΔΟΠΟΥΛΟΣ\nΟΝΟΜΑ: ΓΙΩΡΓΟΣ", "ΠΑΠΑΔΟΠΟΥΛΟΣ"},
        TextCase{"CandidateWordAndHyphen", "Επώνυμο υποψηφίου - Νικολάου Όνομα: Ελένη", "Νικολαου"},
        TextCase{"SmallLettersAndFinalSigma", "επώνυμο: παπαδόπουλος όνομα: γιώργος", "παπαδοπουλος"},
        TextCase{"FullNameLabelKeepsWholeName", "ΟΝΟΜΑΤΕΠΩΝΥΜΟ: Γιώργος Παπαδόπουλος\nΠΑΤΡΩΝΥΜΟ: Νίκος",
                 "Γιωργος Παπαδοπουλος"},
        TextCase{"DateOfBirthInFullDoesNotStop", "Επώνυμο: Παπαδόπουλος Ημερομηνία Γέννησης: 01/02/2000",
                 "Παπαδοπουλος Ημερομηνια Γεννησης"},
        TextCase{"AbbreviatedDateOfBirthStops", "Επώνυμο: Παπαδόπουλος Ημερ. Γέννησης: 01/02/2000", "Παπαδοπουλος"},
        TextCase{"AbbreviatedDateWithoutDotStops", "Επώνυμο: Παπαδόπουλος ΗΜΕΡ ΓΕΝΝΗΣΗΣ - 01/02/2000",
                 "Παπαδοπουλος"},
        TextCase{"DateLabelStops", "Επώνυμο: Παπαδόπουλος Ημερομηνία: 01/02/2000", "Παπαδοπουλος"},
        TextCase{"FatherNameStops", "Επώνυμο: Παπαδόπουλος Όνομα Πατέρα: Νίκος", "Παπαδοπουλος"},
        TextCase{"MotherNameStops", "Επώνυμο: Παπαδόπουλος Όνομα Μητέρας - Ελένη", "Παπαδοπουλος"},
        TextCase{"TaxLabelWithDotsAndSpacesStops", "Επώνυμο: Παπαδόπουλος Α. Φ. Μ.: 123456789", "Παπαδοπουλος"},
        TextCase{"TaxLabelSpacedStops", "Επώνυμο: Παπαδόπουλος α φ μ - 123456789", "Παπαδοπουλος"},
        TextCase{"LabelWithoutColonDoesNotStop", "Επώνυμο: Παπαδόπουλος Όνομα Γιώργος", "Παπαδοπουλος Ονομα Γιωργος"},
        TextCase{"LabelGluedToValueDoesNotStop", "Επώνυμο: ΠαπαδόπουλοςΑΦΜ: 1", "ΠαπαδοπουλοςΑΦΜ"},
        TextCase{"EmptyLineStops", "Επώνυμο: Παπαδόπουλος\n  \nΣτοιχεία οχήματος", "Παπαδοπουλος"},
        TextCase{"SingleLineBreakDoesNotStop", "Επώνυμο: Παπαδό-\nπουλος", "Παπαδο- πουλος"},
        TextCase{"EndOfTextStops", "Επώνυμο:  Παπαδόπουλος  ", "Παπαδοπουλος"},
        TextCase{"DigitsAndPunctuationDeleted", "Επώνυμο: Παπαδόπουλος-Νικολάου (2)!, Όνομα: Ελένη",
                 "Παπαδοπουλος-Νικολαου"},
        TextCase{"ApostrophesKept", "Επώνυμο: O'Neil Ο’Νιλ\n\n", "O'Neil Ο’Νιλ"},
        TextCase{"NoBreakSpacesAreWhiteSpace", "Επώνυμο:\u00a0Παπαδόπουλος\u2003Όνομα:\u00a0Γιώργος", "Παπαδοπουλος"},
        TextCase{"OcrTableRules", "Όνομα: Γιῶργος | Επώνυμο: | Παπαδόπουλος", "Παπαδοπουλος"},
        TextCase{"ColonAtEndGivesEmptyWithoutTryingCandidate", "Υποψήφιος: Παπαδόπουλος\nΕπώνυμο:", ""},
        TextCase{"BlankFieldDoesNotTakeTheNextField", "Επώνυμο:\nΌνομα: Γιώργος", ""},
        TextCase{"LabelAtVeryEndFallsBackToCandidate", "Υποψήφιος: Παπαδόπουλος Γιώργος\nΕπώνυμο",
                 "Παπαδοπουλος"},
        TextCase{"CandidateLabelFirstWord", "  ΥΠΟΨΗΦΙΟΣ: Παπαδόπουλος Γιώργος", "Παπαδοπουλος"},
        TextCase{"CandidateHyphenatedIsOneWord", "Στοιχεία\nυποψήφιος - Νικολάου-Παππά Ελένη", "Νικολαου-Παππα"},
        TextCase{"CandidateValueEndsAtBar", "Υποψήφιος: 12 | Παπαδόπουλος", ""},
        TextCase{"CandidateDigitsBecomeBlanks", "Υποψήφιος: 12Παπαδόπουλος", "Παπαδοπουλος"},
        TextCase{"CandidateOnlyAtLineStart", "Ο υποψήφιος: Παπαδόπουλος", ""},
        TextCase{"NoLabel", "Υπεύθυνη Δήλωση\nΔηλώνω ότι", ""},
        TextCase{"EmptyText", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurnameRules, EveryNextFieldLabelStopsTheValue) {
    for (const char* label : {"Όνομα", "Πατρώνυμο", "Μητρώνυμο", "Ημερομηνία", "Ημερ", "Ημερ.", "ΑΦΜ", "Α.Φ.Μ.",
                              "ΑΔΤ", "Αριθμός", "Κινητό", "Τηλέφωνο", "Διεύθυνση", "Τόπος", "Email", "E-mail"}) {
        for (const char* separator : {":", " :", " -"}) {
            // Sixteen labels with three separators give 48 texts. The tab before the label counts
            // as white space and must not remain behind Κ.
            const std::string text = std::string("Επώνυμο: Κ\t") + label + separator + " τιμή";
            EXPECT_EQ(extract_surname_from_text(text), "Κ") << text;
        }
    }
}

class TaxIdRules : public ::testing::TestWithParam<TextCase> {};

TEST_P(TaxIdRules, FindsNineDigits) {
    EXPECT_EQ(extract_tax_id_from_text(GetParam().text), GetParam().expected) << GetParam().text;
}

// The number may be grouped by dots, blanks or hyphens and may stand on the next line, but further
// digits behind it reject it, even across a line break. A label followed by no number lets the
// search go on to the next label. So does the unbroken "12345678", whereas "1234 5678" settles the
// result as empty although a valid number follows under a second label.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaxIdRules,
    ::testing::Values(TextCase{"Plain", "ΑΦΜ: 123456789", "123456789"},
                      TextCase{"DotsAndSpaceGroups", "Α.Φ.Μ.: 123 456 789", "123456789"},
                      TextCase{"SmallLettersHyphenGroups", "α.φ.μ. 123-456-789", "123456789"},
                      TextCase{"SpacedLabelDotGroups", "Α. Φ. Μ. - 123.456.789", "123456789"},
                      TextCase{"NumberOnNextLine", "ΑΦΜ:\n123456789", "123456789"},
                      TextCase{"NextFieldAfterwards", "ΑΦΜ: 123456789 Τηλ: 2101234567", "123456789"},
                      TextCase{"NextFieldOnNextLine", "ΑΦΜ: 123456789\nΤηλέφωνο: 2101234567", "123456789"},
                      TextCase{"EightDigits", "ΑΦΜ: 12345678", ""},
                      TextCase{"TenDigits", "ΑΦΜ: 1234567890", ""},
                      TextCase{"MoreDigitsOnSameLine", "ΑΦΜ: 123456789 12", ""},
                      TextCase{"MoreDigitsOnNextLine", "ΑΦΜ: 123456789\n2101234567", ""},
                      TextCase{"MoreDigitsAfterDot", "ΑΦΜ: 123456789.5", ""},
                      TextCase{"LabelWithoutNumberIsSkipped", "ΑΦΜ: άγνωστος\nΑ.Φ.Μ.: 987654321", "987654321"},
                      TextCase{"TooShortRunIsNoNumber", "ΑΦΜ: 12345678\nΑΦΜ: 987654321", "987654321"},
                      TextCase{"FirstNumberIsFinal", "ΑΦΜ: 1234 5678\nΑΦΜ: 987654321", ""},
                      TextCase{"LatinLettersAreNotTheLabel", "AFM: 123456789", ""},
                      TextCase{"EmptyText", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The tax label among OCR words: whole words only, with the punctuation that
// OCR confuses with its dots and colon.
TEST(OcrTaxLabel, FindsTheLabelWordsOfALine) {
    struct Case {
        std::vector<std::string> words;
        // Holds the index of the label's first word and the number of words it spans. The words
        // Α., Φ. and Μ.: give {0, 3}, and a lone hyphen after the label counts as part of it,
        // giving {0, 2}.
        std::optional<OcrTaxLabel> expected;
    };
    // A label glued to its number or to other letters does not count, and neither does an empty
    // line of words.
    const std::vector<Case> cases = {
        {{"Α.Φ.Μ.:", "147258367"}, OcrTaxLabel{0, 1}},
        {{"ΑΦΜ", "147258367"}, OcrTaxLabel{0, 1}},
        {{"α.φ.μ.", "-", "147"}, OcrTaxLabel{0, 2}},
        {{"Α.", "Φ.", "Μ.:", "147258367"}, OcrTaxLabel{0, 3}},
        {{"Α:Φ.Μ.:", "336268655"}, OcrTaxLabel{0, 1}},
        {{"Α.Φ.Μ.;", "268457490"}, OcrTaxLabel{0, 1}},
        {{"Άφμ,", "1"}, OcrTaxLabel{0, 1}},
        {{"Όνομα:", "Γιώργος", "ΑΦΜ:", "123456789", "Τηλ:"}, OcrTaxLabel{2, 1}},
        {{"ΑΦΜ:123456789"}, std::nullopt},
        {{"A.Φ.M.:", "880848513"}, std::nullopt},  // Latin A and M
        {{"ΑΦΜΑ:", "1"}, std::nullopt},
        {{"ΚΑΦΜ", "1"}, std::nullopt},
        {{"Επώνυμο:", "Παπαδόπουλος"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& word : c.words) line += word + " ";
        EXPECT_EQ(_find_ocr_tax_label(c.words), c.expected) << line;
    }
}

TEST(CleanFieldValue, TrimsSeparatorsAndCollapsesWhiteSpace) {
    // Separators go from both ends but stay between letters, and apostrophes stay even at the
    // ends. A zero byte turns into a blank; its case needs the explicit length 5, two bytes for
    // each letter plus the zero, because a plain literal would stop there. The last case has
    // four-byte characters, which must come through whole.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" : Παπα-δόπουλος ; ", "Παπα-δόπουλος"},
        {"—Παπαδόπουλος–.", "Παπαδόπουλος"},
        {std::string("Α\0Β", 5), "Α Β"},
        {"  a \t\n b  ", "a b"},
        {"'Ο'Νιλ'", "'Ο'Νιλ'"},
        {"...,,, -", ""},
        {"", ""},
        {"\xF0\x9D\x90\x80 . \xF0\x9D\x90\x81 .", "\xF0\x9D\x90\x80 . \xF0\x9D\x90\x81"},  // outside the BMP
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(_clean_field_value(value), expected) << value;
}

TEST(CleanFieldValue, LongSeparatorRunsTakeLinearTime) {
    // A dotted line of 40,000 characters inside a value took minutes when the
    // end of the value was matched by a pattern anchored at the end.
    std::string dotted;
    for (int i = 0; i < 20000; ++i) dotted += " .";
    const auto start = std::chrono::steady_clock::now();
    // The run between x and y is inside the value and stays, while the same run behind y is
    // trimmed.
    EXPECT_EQ(_clean_field_value("x" + dotted + "y" + dotted), "x" + dotted + "y");
    // Here the dots are deleted and the blanks left over collapse into one.
    EXPECT_EQ(extract_surname_from_text("Επώνυμο: Παπαδόπουλος" + dotted + "x\n"), "Παπαδοπουλος x");
    // Ten seconds for both calls together is far below the minutes named above. A steady clock is
    // not affected by changes of the system time.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

}  // namespace
}  // namespace pelora
