// The text rule and greedy line breaking.
#include "documents/paragraph_text.h"

#include <gtest/gtest.h>

#include "documents/document_fonts.h"

namespace pelora {
namespace {

TEST(ParagraphText, FollowsTheTextRule) {
    struct Case {
        std::string input;
        std::vector<std::string> lines;
    };
    // Blank lines survive between text but not at either end. Carriage returns, alone or before a
    // line feed, count as breaks; control characters vanish, and a byte that is not valid UTF-8
    // becomes U+FFFD (EF BF BD).
    const std::vector<Case> cases = {
        {"", {}},
        {" \n\t ", {}},
        {"  Α   Β\t\tΓ  ", {"Α Β Γ"}},
        {"Πρώτη\n\nΤρίτη", {"Πρώτη", "", "Τρίτη"}},
        {"\n\nΜέση\n\n", {"Μέση"}},
        {"α\r\nβ\rγ", {"α", "β", "γ"}},
        {"<b>Α & Β</b> &amp;", {"<b>Α & Β</b> &amp;"}},
        {"α\x01\x1b\x7f"
         "β",
         {"αβ"}},
        {"α\xff"
         "β",
         {"α\xEF\xBF\xBD"
          "β"}},
        {"α\u00a0\u00a0β", {"α β"}},
    };
    for (const auto& c : cases) EXPECT_EQ(_paragraph_text(c.input), c.lines) << c.input;
}

TEST(ParagraphText, BreaksGreedilyAtBlanksWithinTheWidth) {
    FontRegistry& fonts = document_font_registry();
    // Comes before face() is asked for, as the widths below are those of the registered fonts.
    fonts._register_fonts();
    const FontFace& face = fonts.face(FONT_REGULAR);
    // The word of over fifty letters cannot fit in 120 points at this size and has to be broken
    // inside itself.
    const std::string text =
        "Με ατομική μου ευθύνη και γνωρίζοντας τις κυρώσεις που προβλέπονται από τις διατάξεις δηλώνω ότι "
        "Υπερκαλιφραγκαλιστικόςεξπιαλιδόσιοςκαιάλλαπολλάγράμματα τέλος";
    const double width = 120;
    const auto lines = break_lines({text}, face, 9.6, width);
    ASSERT_GT(lines.size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(face.text_width(lines[i], 9.6), width + 1e-6) << lines[i];
        // Greedy: the next line's first word would not have fitted.
        if (i + 1 < lines.size() && lines[i + 1].find(' ') != std::string::npos &&
            lines[i].find(' ') != std::string::npos) {
            // The blank in the next line marks where its first word ends; lines without one, such
            // as pieces of the long word, are left out.
            const std::string next_word = lines[i + 1].substr(0, lines[i + 1].find(' '));
            EXPECT_GT(face.text_width(lines[i] + " " + next_word, 9.6), width) << lines[i];
        }
        joined += lines[i];
    }
    // Breaks use up blanks and a broken word gains none, so the texts are compared without them:
    // no letter may be lost, doubled or moved.
    std::string source_without_blanks;
    for (char c : text)
        if (c != ' ') source_without_blanks += c;
    std::string joined_without_blanks;
    for (char c : joined)
        if (c != ' ') joined_without_blanks += c;
    EXPECT_EQ(joined_without_blanks, source_without_blanks);
    // An empty paragraph stays as an empty line of its own.
    EXPECT_EQ(break_lines({"α", "", "β"}, face, 9.6, width), (std::vector<std::string>{"α", "", "β"}));
}

}  // namespace
}  // namespace pelora
