/*
 * Checks the Unicode text helpers: folding for comparison, accent removal, search normalization,
 * and counting and trimming by code point. Inputs and expected values are UTF-8 literals, compared
 * byte for byte.
 */
#include <gtest/gtest.h>

#include "app/text.h"

namespace pelora {
namespace {

TEST(FoldText, RemovesMarksUpperCasesAndCollapsesBlanks) {
    // Both marks of "ΐ" go, the final sigma becomes an ordinary capital, and the no-break and em
    // spaces count as blanks. "ß" becomes two letters, so the length can grow.
    const std::pair<const char*, const char*> cases[] = {
        {"ά", "Α"},
        {"ΐ", "Ι"},
        {"ς", "Σ"},
        {"  Ψηφιακή   βεβαίωση\tεγγράφου \n", "ΨΗΦΙΑΚΗ ΒΕΒΑΙΩΣΗ ΕΓΓΡΑΦΟΥ"},
        {"Θεωρητικής\u00a0Εκπαίδευσης", "ΘΕΩΡΗΤΙΚΗΣ ΕΚΠΑΙΔΕΥΣΗΣ"},
        {"Γιῶργος", "ΓΙΩΡΓΟΣ"},  // polytonic forms fold back
        {"Straße", "STRASSE"},
        {"", ""},
        {" \u2003 ", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(_fold_text(input), expected) << input;
    EXPECT_EQ(_fold_text("παπαδόπουλος"), _fold_text("ΠΑΠΑΔΟΠΟΥΛΟΣ"));
}

TEST(WithoutAccents, KeepsCase) {
    EXPECT_EQ(_without_accents("Επώνυμο: Παπαδόπουλος ΐ Ά"), "Επωνυμο: Παπαδοπουλος ι Α");
    EXPECT_EQ(_without_accents("  spaces stay  "), "  spaces stay  ");
}

TEST(NormalizeSearchText, CompatibilityFoldedAndCollapsed) {
    // This form is lower case, unlike _fold_text, so the two results cannot be compared with each
    // other. Case folding turns the final sigma into "σ", which is why the expected words end that
    // way.
    const std::pair<const char*, const char*> cases[] = {
        {"ΠΑΠΑΔΌΠΟΥΛΟΣ", "παπαδοπουλοσ"},
        {"  Νίκος   Γεωργίου ", "νικοσ γεωργιου"},
        {"ﬁle ①", "file 1"},  // compatibility decomposition
        {"Straße", "strasse"},  // full case folding
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(normalize_search_text(input), expected) << input;
}

TEST(CodePoints, LengthPrefixAndTrim) {
    // "Ω" takes two bytes in UTF-8, so the byte length would be 6.
    EXPECT_EQ(code_point_length("Ωmega"), 5u);
    EXPECT_EQ(code_point_length(""), 0u);
    EXPECT_EQ(code_point_prefix("Ελληνικά", 3), "Ελλ");
    // A prefix longer than the text gives the whole text.
    EXPECT_EQ(code_point_prefix("ab", 5), "ab");
    EXPECT_EQ(trim("\u00a0 \t Λέξη με κενά \u2003\n"), "Λέξη με κενά");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(collapse_white_space(" a \u00a0 b\n\nc "), "a b c");
}

}  // namespace
}  // namespace pelora
