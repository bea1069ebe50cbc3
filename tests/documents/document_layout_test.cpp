// Flow across pages: long statements, groups kept together, tall rows.
#include <gtest/gtest.h>

#include <cstdio>

#include "document_fixtures.h"
#include "documents/document_error.h"
#include "documents/generated_documents.h"
#include "documents/paragraph_styles.h"
#include "isolated_home.h"
#include "pdf_read_back.h"

namespace pelora {
namespace {

using namespace std::chrono;
using nlohmann::ordered_json;
using test::appear_in_order;
using test::full_owner;
using test::MARCH_7_2025;
using test::person;
using test::read_pdf;

// Limits of the printable area, measured downwards from the top edge of a page 297 mm high: text
// may stand between 18 mm and 280 mm.
const double CONTENT_TOP = mm(18);
const double CONTENT_BOTTOM = mm(297 - 17);

// Padding to three digits gives each line the same length, so 7 becomes 007. Greek letters take
// two bytes in UTF-8, which makes 39 bytes and a terminator, well within the buffer.
std::string numbered_line(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "Γραμμή %03d της δήλωσης.", n);
    return text;
}

TEST(DocumentLayout, LongStatementRunsOnToThreePagesAndTheSignatureFollowsIt) {
    test::TemporaryDirectory folder;
    constexpr int LINES = 120;
    std::string statement;
    std::vector<std::string> expected;
    for (int n = 1; n <= LINES; ++n) {
        statement += numbered_line(n) + "\n";
        expected.push_back(numbered_line(n));
    }
    for (const char* text :
         {"07/03/2025", "Ο - Η Δηλ.", "Γιώργος Παπαδόπουλος", "(1) Αναγράφεται", "(2) Όποιος"})
        expected.emplace_back(text);
    const auto path =
        create_declaration_pdf(folder / "long.pdf", full_owner(), "Αρχή", statement, MARCH_7_2025);
    const auto pdf = read_pdf(path);

    ASSERT_GE(pdf.pages.size(), 3u);
    // The date, signature and notes were added to the list after the numbered lines, so this also
    // proves that they follow the statement and that no line was lost at a page break.
    EXPECT_TRUE(appear_in_order(pdf.text(), expected));
    EXPECT_EQ(pdf.page_of(numbered_line(1)), 0);
    // Pages are counted from zero, so 2 is the third page. The date may stand there or later,
    // because the signature can move on when it no longer fits.
    EXPECT_EQ(pdf.page_of(numbered_line(LINES)), 2);
    EXPECT_GE(pdf.page_of("07/03/2025"), 2);
    // Every page is filled within its margins: the last line of a page ends
    // above the bottom margin, the first line of the next starts below the top one.
    for (int page = 0; page + 1 < static_cast<int>(pdf.pages.size()) && page < 2; ++page) {
        int last = 0;
        for (int n = 1; n <= LINES; ++n)
            if (pdf.page_of(numbered_line(n)) == page) last = n;
        // Zero would mean that the page holds no numbered line, and there would be no text to
        // measure.
        ASSERT_GT(last, 0);
        EXPECT_LE(test::text_box(path, page, numbered_line(last)).bottom(), CONTENT_BOTTOM);
        const QRectF next = test::text_box(path, page + 1, numbered_line(last + 1));
        EXPECT_GE(next.top(), CONTENT_TOP);
        EXPECT_LT(next.top(), CONTENT_TOP + 20) << "the next page starts at its top";
    }
}

TEST(DocumentLayout, APersonHeadingAndItsTableNeverStandOnDifferentPages) {
    test::TemporaryDirectory folder;
    // Counts the layouts in which a group begins on the second page while the title and the
    // opening words are on the first. Without such a layout the page comparisons would prove
    // nothing, so the test demands at least one.
    int moved_groups = 0;
    // The owner's table grows line by line, so the page foot passes through
    // every part of the three person groups.
    for (int extra_lines = 20; extra_lines <= 64; ++extra_lines) {
        ordered_json owner = full_owner();
        std::string address = "Μαρία";
        // Each added line pushes the groups down by one line. From 20 to 64 lines this gives 45
        // layouts, so the page break meets the groups at many different heights.
        for (int i = 0; i < extra_lines; ++i) address += "\nγραμμή " + std::to_string(i);
        owner["mother_name"] = address;
        const auto pdf = read_pdf(create_authorization_pdf(
            folder / "group.pdf", owner, ordered_json::array({person(1), person(2), person(3)}),
            "Κείμενο εξουσιοδότησης.", MARCH_7_2025));
        for (int n = 1; n <= 3; ++n) {
            // A text that is not found must stop the test here, since a missing heading and a
            // missing value could otherwise agree with each other.
            const int heading = pdf.page_of("Εξουσιοδοτούμενος/η " + std::to_string(n));
            ASSERT_GE(heading, 0);
            for (const std::string& value : {"Όνομα" + std::to_string(n), "99999999" + std::to_string(n)})
                EXPECT_EQ(pdf.page_of(value), heading)
                    << "person " << n << ", " << extra_lines << " extra lines";
            if (heading == 1 && pdf.page_of("ΕΞΟΥΣΙΟΔΟΤΗΣΗ") == 0 && pdf.page_of("Εξουσιοδοτώ") == 0)
                ++moved_groups;
        }
    }
    EXPECT_GT(moved_groups, 0) << "no group reached the foot of a page";
}

TEST(DocumentLayout, ATableBreaksBetweenRowsNeverInsideOne) {
    test::TemporaryDirectory folder;
    // Counts the layouts whose first row is on the first page and last row on the second. The rows
    // would also stay whole if the table never met a break, so at least one real split is
    // required.
    int split_tables = 0;
    // A recipient of many lines pushes the details table through the page foot.
    for (int lines = 44; lines <= 62; lines += 2) {
        std::string recipient = "Αρχή";
        for (int i = 0; i < lines; ++i) recipient += "\nτμήμα " + std::to_string(i);
        const auto pdf = read_pdf(
            create_declaration_pdf(folder / "split.pdf", full_owner(), recipient, "Κείμενο.", MARCH_7_2025));
        // Each pair holds the label and the value of one row, and both must be on the same page
        // whichever row the break falls next to.
        const std::vector<std::pair<std::string, std::string>> rows = {
            {"Επώνυμο:", "Παπαδόπουλος"},
            {"Πατέρα:", "Νίκος Παπαδόπουλος"},
            {"Μητέρας:", "Μαρία Κωνσταντίνου"},
            {"Ημερομηνία γέννησης:", "5/4/1980"},
            {"Τόπος Γέννησης:", "Λάρισα"},
            {"Τηλ:", "2101234567"},
            {"ΤΚ:", "18531"},
            {"(E-mail):", "g.papadopoulos@example.gr"}};
        for (const auto& [label, value] : rows)
            EXPECT_EQ(pdf.page_of(label), pdf.page_of(value)) << label << ", " << lines << " lines";
        if (pdf.page_of("Επώνυμο:") == 0 && pdf.page_of("(E-mail):") == 1) ++split_tables;
    }
    EXPECT_GT(split_tables, 0) << "the table never reached the foot of a page";
}

TEST(DocumentLayout, ALongValueWrapsInItsCellAndMakesItsRowTaller) {
    test::TemporaryDirectory folder;
    // The same declaration with short values serves as the reference for how far the later rows
    // move.
    const auto plain =
        create_declaration_pdf(folder / "plain.pdf", full_owner(), "Αρχή", "Κείμενο.", MARCH_7_2025);
    ordered_json owner = full_owner();
    const std::string long_father =
        "Νικόλαος-Παναγιώτης Παπαδόπουλος-Κωνσταντινόπουλος του Αλεξάνδρου και της "
        "Ελισάβετ, γνωστός και ως Νίκος από τη Θεσσαλονίκη και τη Χαλκιδική, που μετοίκησε στον "
        "Πειραιά και έπειτα στην Κηφισιά της Αττικής, όπου ζει μέχρι σήμερα";
    owner["father_name"] = long_father;
    owner["email"] = "a.very.long.address.without.any.blank.at.all.that.cannot.fit@example-domain.gr";
    const auto wrapped =
        create_declaration_pdf(folder / "wrapped.pdf", owner, "Αρχή", "Κείμενο.", MARCH_7_2025);

    const auto pdf = read_pdf(wrapped);
    // Wrapping puts breaks inside the values, and the address without blanks has to be broken in
    // the middle. With blanks and line ends removed, the search finds the whole value wherever it
    // was broken.
    std::string without_blanks;
    for (char c : pdf.text())
        if (c != ' ' && c != '\n') without_blanks += c;
    EXPECT_NE(
        without_blanks.find("a.very.long.address.without.any.blank.at.all.that.cannot.fit@example-domain.gr"),
        std::string::npos);
    // The expected name loses its blanks too, or it could not match the stripped page text.
    std::string father_without_blanks;
    for (char c : long_father)
        if (c != ' ') father_without_blanks += c;
    EXPECT_NE(without_blanks.find(father_without_blanks), std::string::npos);
    // The father's row holds three lines instead of two, so the rows below move down.
    const double grown = test::text_box(wrapped, 0, "Ημερομηνία γέννησης:").top() -
                         test::text_box(plain, 0, "Ημερομηνία γέννησης:").top();
    EXPECT_GE(grown, 9.5);
}

TEST(DocumentLayout, ARowTallerThanAPageFailsWithAMessageAndWritesNothing) {
    test::TemporaryDirectory folder;
    ordered_json owner = full_owner();
    std::string tall;
    // A row cannot be divided between pages, so 120 lines in one cell fit on no page and moving
    // the row to the next one does not help.
    for (int i = 0; i < 120; ++i) tall += "γραμμή\n";
    owner["birth_place"] = tall;
    const auto path = folder / "tall.pdf";
    try {
        create_declaration_pdf(path, owner, "Αρχή", "Κείμενο.", MARCH_7_2025);
        ADD_FAILURE() << "no error";
    } catch (const GeneratedDocumentError& error) {
        EXPECT_STREQ(error.what(), ELEMENT_TOO_TALL_MESSAGE);
    }
    // The error has to come before the target file appears, so a failed call leaves no partial
    // document behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace pelora
