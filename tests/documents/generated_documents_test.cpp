// The two documents written to real files and read back with QtPdf.
#include "documents/generated_documents.h"

#include <gtest/gtest.h>

#include <set>

#include "app/product_config.h"
#include "app/text.h"
#include "document_fixtures.h"
#include "documents/document_error.h"
#include "error_text.h"
#include "isolated_home.h"
#include "pdf_read_back.h"
#include "small_disk.h"

namespace pelora {
namespace {

using namespace std::chrono;
using nlohmann::ordered_json;
using test::appear_in_order;
using test::full_owner;
using test::MARCH_7_2025;
using test::person;
using test::read_pdf;

// The page text with every run of white space (line breaks too) as one blank,
// so a label that wraps inside its cell still reads as one text.
std::string flowing_text(const test::PdfReadBack& pdf) { return collapse_white_space(pdf.text()); }

// Subset font names of the file ("ABCDEF+LiberationSans" gives "LiberationSans").
std::set<std::string> embedded_font_names(const std::filesystem::path& file) {
    // Works on the raw bytes, so it finds names in font dictionaries that are stored uncompressed.
    const std::string bytes = test::read_file_bytes(file);
    std::set<std::string> names;
    const std::string key = "/BaseFont /";
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        // A name ends at a blank, slash, line break or closing bracket. Should none follow, npos
        // minus start is still larger than the rest, and substr stops at the end of the bytes.
        std::string name = bytes.substr(start, bytes.find_first_of(" /\r\n>", start) - start);
        if (const auto plus = name.find('+'); plus != std::string::npos) name = name.substr(plus + 1);
        // The set folds together the same name found in several dictionaries, so the result tells
        // which faces occur, not how often.
        names.insert(name);
    }
    return names;
}

// Restarts one byte after each match, so overlapping matches count separately. For a key such as
// /FontFile2, which cannot overlap itself, this equals the number of places it is written.
std::size_t count_of(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
    return count;
}

// Labels and values are checked as one sequence, so two swapped fields or a value in the wrong
// cell break the order and fail the test.
TEST(Declaration, ShowsEveryLabelAndValueInReadingOrderWithItsMetadata) {
    test::TemporaryDirectory folder;
    const auto path = create_declaration_pdf(folder / "declaration.pdf", full_owner(), "ΚΕΠ Πειραιά",
                                             "Ότι τα στοιχεία είναι αληθή.", MARCH_7_2025);
    // The path comes back unchanged because nothing else holds that name in the fresh folder. A
    // taken name gives a different path, which is why the returned one is used from here on.
    EXPECT_EQ(path, folder / "declaration.pdf");
    const auto pdf = read_pdf(path);
    ASSERT_EQ(pdf.pages.size(), 1u);
    // Uses the flowed text because long labels and the legal sentences wrap, and a line break
    // inside an expected text would hide it from the search.
    EXPECT_TRUE(appear_in_order(flowing_text(pdf),
                                {"ΠΡΟΣ(1):",
                                 "ΚΕΠ Πειραιά",
                                 "Υπεύθυνη Δήλωση",
                                 "(άρθρο 8 Ν. 1599/1986)",
                                 "Όνομα:",
                                 "Γιώργος",
                                 "Επώνυμο:",
                                 "Παπαδόπουλος",
                                 "Όνομα και Επώνυμο Πατέρα:",
                                 "Νίκος Παπαδόπουλος",
                                 "Όνομα και Επώνυμο Μητέρας:",
                                 "Μαρία Κωνσταντίνου",
                                 "Ημερομηνία γέννησης:",
                                 "5/4/1980",
                                 "Τόπος Γέννησης:",
                                 "Λάρισα",
                                 "Αριθμός Δελτίου Ταυτότητας:",
                                 "ΑΚ 123456",
                                 "Τηλ:",
                                 "2101234567",
                                 "Τόπος Κατοικίας:",
                                 "Πειραιάς",
                                 "Οδός:",
                                 "Ερμού",
                                 "Αριθ:",
                                 "12",
                                 "ΤΚ:",
                                 "18531",
                                 "ΑΦΜ:",
                                 "123456789",
                                 "Δ/νση Ηλεκτρ. Ταχυδρομείου (E-mail):",
                                 "g.papadopoulos@example.gr",
                                 "Με ατομική μου ευθύνη και γνωρίζοντας τις κυρώσεις(2), που προβλέπονται "
                                 "από τις διατάξεις της παρ. 6 "
                                 "του άρθρου 22 του Ν. 1599/1986, δηλώνω ότι:",
                                 "Ότι τα στοιχεία είναι αληθή.",
                                 "07/03/2025",
                                 "Ο - Η Δηλ.",
                                 "Γιώργος Παπαδόπουλος",
                                 "(1) Αναγράφεται από τον ενδιαφερόμενο πολίτη η αρχή ή η υπηρεσία του "
                                 "δημόσιου τομέα όπου απευθύνεται "
                                 "η αίτηση.",
                                 "(2) Όποιος εν γνώσει του δηλώνει ψευδή γεγονότα ή αρνείται ή αποκρύπτει τα "
                                 "αληθινά με έγγραφη υπεύθυνη "
                                 "δήλωση του άρθρου 8 τιμωρείται σύμφωνα με τις ισχύουσες διατάξεις."}));
    EXPECT_EQ(pdf.title, "Υπεύθυνη Δήλωση");
    EXPECT_EQ(pdf.author, "Γιώργος Παπαδόπουλος");
    EXPECT_EQ(pdf.creator, DOCUMENT_CREATOR);
}

// Three is the largest number of persons accepted. Their blocks repeat the same labels, so the
// numbered values are what ties a label to its person.
TEST(Authorization, ShowsEveryLabelAndValueOfThreePersonsInReadingOrder) {
    test::TemporaryDirectory folder;
    const auto path = create_authorization_pdf(folder / "authorization.pdf", full_owner(),
                                               ordered_json::array({person(1), person(2), person(3)}),
                                               "Για την παραλαβή του διπλώματος.", MARCH_7_2025);
    const auto pdf = read_pdf(path);
    std::vector<std::string> expected = {"ΕΞΟΥΣΙΟΔΟΤΗΣΗ",
                                         "Ο/Η Εξουσιοδοτών/ούσα με τα κάτωθι στοιχεία:",
                                         "Όνομα:",
                                         "Γιώργος",
                                         "Επώνυμο:",
                                         "Παπαδόπουλος",
                                         "Ονομ/μο Πατέρα:",
                                         "Νίκος Παπαδόπουλος",
                                         "Ονομ/μο Μητέρας:",
                                         "Μαρία Κωνσταντίνου",
                                         "Ημ/νία Γέννησης:",
                                         "5/4/1980",
                                         "Τόπος Γέννησης:",
                                         "Λάρισα",
                                         "ΑΔΤ / Αρ. Διαβατηρίου:",
                                         "ΑΚ 123456",
                                         "ΑΦΜ:",
                                         "123456789",
                                         "Τόπος Κατοικίας:",
                                         "Πειραιάς",
                                         "Οδός:",
                                         "Ερμού",
                                         "Αριθ.:",
                                         "12",
                                         "Τ.Κ.:",
                                         "18531",
                                         "Τηλ.:",
                                         "2101234567",
                                         "Ηλ. Ταχ.:",
                                         "g.papadopoulos@example.gr",
                                         "Εξουσιοδοτώ"};
    for (int n = 1; n <= 3; ++n) {
        const std::string i = std::to_string(n);
        // A range-for over a braced list needs elements of one type. Sums such as "Όνομα" + i are
        // std::string, so the bare labels are wrapped to match. With n = 2 the list yields Όνομα2,
        // ΑΒ000002, 999999992 and 6900000002, which have to agree with the data of person(2).
        for (const std::string& text :
             {"Εξουσιοδοτούμενος/η " + i, std::string("Όνομα:"), "Όνομα" + i, std::string("Επώνυμο:"),
              "Επώνυμο" + i, std::string("Ονομ/μο Πατέρα:"), "Πατέρας" + i,
              std::string("ΑΔΤ / Αρ. Διαβατηρίου:"), "ΑΒ00000" + i, std::string("ΑΦΜ:"), "99999999" + i,
              std::string("Τηλ.:"), "690000000" + i})
            expected.push_back(text);
    }
    for (const char* text :
         {"Για την παραλαβή του διπλώματος.", "07/03/2025", "Ο - Η Εξουσιοδοτ.", "Γιώργος Παπαδόπουλος"})
        expected.emplace_back(text);
    const std::string text = flowing_text(pdf);
    EXPECT_TRUE(appear_in_order(text, expected));
    // The heading for a single person must give way to the numbered ones.
    EXPECT_EQ(text.find("Τον/την Εξουσιοδοτούμενο/η"), std::string::npos);
    EXPECT_EQ(text.find("(1)"), std::string::npos) << "the authorization has no footnotes";
    // The metadata title has small letters and an accent while the heading on the page is in plain
    // capitals, so the two are separate texts.
    EXPECT_EQ(pdf.title, "Εξουσιοδότηση");
    EXPECT_EQ(pdf.author, "Γιώργος Παπαδόπουλος");
    EXPECT_EQ(pdf.creator, DOCUMENT_CREATOR);
}

// A bare JSON object is accepted as one person, without an array around it. Its block gets the
// unnumbered heading, and the search for the numbered one guards against both being printed.
TEST(Authorization, OnePersonGivenAsAnObjectHasTheSingleHeading) {
    test::TemporaryDirectory folder;
    const auto pdf = read_pdf(
        create_authorization_pdf(folder / "one.pdf", full_owner(), person(1), "Κείμενο.", MARCH_7_2025));
    const std::string text = flowing_text(pdf);
    EXPECT_TRUE(appear_in_order(text, {"Εξουσιοδοτώ", "Τον/την Εξουσιοδοτούμενο/η με τα κάτωθι στοιχεία:",
                                       "Όνομα1", "999999991", "Κείμενο."}));
    EXPECT_EQ(text.find("Εξουσιοδοτούμενος/η 1"), std::string::npos);
}

TEST(Authorization, ZeroOrFourPersonsFailAndWriteNothing) {
    test::TemporaryDirectory folder;
    // An empty array and one of four lie just outside the range of 1 to 3, while null and a bare
    // string are neither an array nor an object. The same message is expected for all of them.
    const std::vector<ordered_json> wrong_counts = {
        ordered_json::array(), ordered_json::array({person(1), person(2), person(3), person(4)}),
        ordered_json(), ordered_json("Όνομα")};
    for (const auto& persons : wrong_counts) {
        // The folder "sub" does not exist beforehand, which makes it a probe: its absence
        // afterwards shows that the failure left not even a folder behind.
        const auto path = folder / "sub" / "authorization.pdf";
        // A try block instead of EXPECT_THROW gives access to the message. ADD_FAILURE covers the
        // case of no exception, and an exception of another type escapes and fails the test.
        try {
            create_authorization_pdf(path, full_owner(), persons, "Κείμενο.", MARCH_7_2025);
            ADD_FAILURE() << "no error for " << persons.dump();
        } catch (const GeneratedDocumentError& error) {
            EXPECT_STREQ(error.what(),
                         "Η εξουσιοδότηση πρέπει να περιλαμβάνει από 1 έως 3 εξουσιοδοτούμενους.");
        }
        EXPECT_FALSE(std::filesystem::exists(folder / "sub")) << persons.dump();
    }
}

TEST(Documents, MissingFacesGiveTheFontMessageAndWriteNothing) {
    test::TemporaryDirectory folder;
    test::write_file(folder / "not-a-font.ttf", "plain text");
    // Three ways for the faces to be missing: the locator finds nothing, it names files that are
    // not fonts, or it looks in a folder without the requested file names. The last two capture
    // the temporary folder by reference, so that folder has to outlive them.
    const std::vector<DocumentFontLocator> locators = {
        [] { return std::optional<DocumentFontFiles>(); },
        [&] {
            return std::optional(DocumentFontFiles{folder / "not-a-font.ttf", folder / "not-a-font.ttf"});
        },
        [&] { return document_fonts_in(folder.path(), "arial.ttf", "arialbd.ttf"); },
    };
    for (std::size_t i = 0; i < locators.size(); ++i) {
        // A new registry for each locator keeps one failure from affecting the next, and keeps the
        // registry used by calls without this argument out of the test.
        FontRegistry fonts(locators[i]);
        const auto declaration = folder / "out" / "declaration.pdf";
        const auto authorization = folder / "out" / "authorization.pdf";
        try {
            create_declaration_pdf(declaration, full_owner(), "Αρχή", "Κείμενο.", MARCH_7_2025, fonts);
            ADD_FAILURE() << "declaration written with locator " << i;
        } catch (const GeneratedDocumentError& error) {
            EXPECT_STREQ(error.what(), "Δεν βρέθηκε η γραμματοσειρά Arial των Windows.");
        }
        // The second document reuses the registry after its first failure, so a failed
        // registration must neither count as done nor leave a half-finished state that lets this
        // call through.
        EXPECT_THROW(
            create_authorization_pdf(authorization, full_owner(), person(1), "Κείμενο.", MARCH_7_2025, fonts),
            GeneratedDocumentError);
        EXPECT_FALSE(fonts.registered());
        EXPECT_FALSE(std::filesystem::exists(folder / "out")) << "locator " << i;
    }
}

TEST(Documents, EmbedBothFacesAsSubsets) {
    test::TemporaryDirectory folder;
    const auto path =
        create_declaration_pdf(folder / "fonts.pdf", full_owner(), "Αρχή", "Κείμενο.", MARCH_7_2025);
    const auto names = embedded_font_names(path);
    // Liberation Sans is the family expected here, although the message for missing faces speaks
    // of Arial.
    EXPECT_TRUE(names.count("LiberationSans")) << "regular face missing";
    EXPECT_TRUE(names.count("LiberationSans-Bold")) << "bold face missing";
    // /FontFile2 is the PDF key of an embedded TrueType program. A name alone could refer to a
    // font that is not in the file, so two of these keys are required as well, one for each face.
    EXPECT_GE(count_of(test::read_file_bytes(path), "/FontFile2"), 2u);
}

TEST(Documents, BlankOwnerNamesLeaveAuthorAndSignatureNameEmpty) {
    test::TemporaryDirectory folder;
    // One name is blank and the other is absent, so both forms of a missing name go through the
    // same check.
    ordered_json owner = full_owner();
    owner["first_name"] = "   ";
    owner.erase("last_name");
    const auto pdf =
        read_pdf(create_declaration_pdf(folder / "blank.pdf", owner, "Αρχή", "Κείμενο.", MARCH_7_2025));
    EXPECT_EQ(pdf.author, "");
    // Searches the unflowed text, as line breaks matter here: the signature label must be followed
    // directly by the first footnote, with no line for a name, not even a blank one.
    EXPECT_NE(pdf.text().find("Ο - Η Δηλ.\n(1) Αναγράφεται"), std::string::npos) << pdf.text();
}

TEST(Documents, StatementIsSetLiterallyAndKeepsItsEmptyLine) {
    test::TemporaryDirectory folder;
    // Holds what a markup reader would act on: tags, an entity and a bare ampersand. They must
    // come out as typed, while the run of blanks in the last line still shrinks to one.
    const std::string statement = "  <b>Πρώτη</b> &amp; Α & Β <br/>\n\nΤρίτη    γραμμή\n";
    const auto path = create_declaration_pdf(folder / "literal.pdf", full_owner(), "<Αρχή & Υπηρεσία>",
                                             statement, MARCH_7_2025);
    const auto pdf = read_pdf(path);
    EXPECT_TRUE(
        appear_in_order(pdf.text(), {"<Αρχή & Υπηρεσία>", "<b>Πρώτη</b> &amp; Α & Β <br/>", "Τρίτη γραμμή"}));
    const QRectF first = test::text_box(path, 0, "<b>Πρώτη</b>");
    const QRectF third = test::text_box(path, 0, "Τρίτη");
    // A text that is not found gives a null box with top 0, which would make the distance
    // meaningless, so both boxes are required first.
    ASSERT_FALSE(first.isNull());
    ASSERT_FALSE(third.isNull());
    // Two leadings of the statement style: the empty line between them stays.
    EXPECT_NEAR(third.top() - first.top(), 2 * 13.5, 1.0);
}

TEST(Documents, CreateMissingFoldersAndNeverReplaceAnExistingFile) {
    test::TemporaryDirectory folder;
    const auto path = folder / "a" / "b" / "document.pdf";
    // Occupies the wanted name with content that is no PDF, so that any overwriting shows up in
    // the byte comparison below.
    test::write_file(path, "old content that is not a PDF");
    // Two documents of one owner within the same second get the same name.
    const auto first = create_declaration_pdf(path, full_owner(), "Αρχή", "Κείμενο.", MARCH_7_2025);
    // Numbering goes by file name, not by kind of document: "document (1).pdf" is already taken by
    // the declaration, so the authorization moves on to 2.
    const auto second = create_authorization_pdf(path, full_owner(), person(1), "Κείμενο.", MARCH_7_2025);
    EXPECT_EQ(first, folder / "a" / "b" / "document (1).pdf");
    EXPECT_EQ(second, folder / "a" / "b" / "document (2).pdf");
    EXPECT_EQ(test::read_file_bytes(path), "old content that is not a PDF");
    EXPECT_EQ(read_pdf(first).title, "Υπεύθυνη Δήλωση");
    EXPECT_EQ(read_pdf(second).title, "Εξουσιοδότηση");
    // The three entries are the old file and the two new documents.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "a" / "b"),
                            std::filesystem::directory_iterator()),
              3);  // no unfinished file left behind
}

TEST(Documents, AFolderThatCannotBeMadeFailsWithItsGreekMessage) {
    test::TemporaryDirectory folder;
    // A regular file in the place of a parent folder makes folder creation fail whatever rights
    // the user has, even for root.
    test::write_file(folder / "file", "a file where a folder should be");
    // The expected message names the folder, not the document that was to go inside it.
    EXPECT_EQ(test::error_text<GeneratedDocumentError>([&] {
                  create_declaration_pdf(folder / "file" / "document.pdf", full_owner(), "Αρχή", "Κείμενο.",
                                         MARCH_7_2025);
              }),
              "Ο φάκελος «" + (folder / "file").string() +
                  "» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.");
}

TEST(Documents, AFullDiskLeavesNoPdfAndSaysSo) {
    test::TemporaryDirectory folder;
    // Declared after the folder, so it is destroyed first; its mount point lies inside that
    // folder.
    test::SmallDisk disk;
    // A non-empty result is the reason why the small disk could not be set up. The test is then
    // skipped rather than failed.
    if (const std::string why = disk.mount(folder / "GeneratedDocuments", 256); !why.empty())
        GTEST_SKIP() << why;
    disk.fill(8 * 1024);  // less than a document with its embedded fonts
    const auto path = disk.folder() / "ΠΑΠΑΔΟΠΟΥΛΟΣ_ΥΠΕΥΘΥΝΗ_ΔΗΛΩΣΗ.pdf";
    // The message quotes the full path of the document, unlike the one for an unusable folder,
    // which quotes the folder.
    EXPECT_EQ(test::error_text<GeneratedDocumentError>(
                  [&] { create_declaration_pdf(path, full_owner(), "Αρχή", "Κείμενο.", MARCH_7_2025); }),
              "Δεν υπάρχει αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο «" + path.string() + "».");
    disk.release();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(disk.folder()),
                            std::filesystem::directory_iterator()),
              0);  // neither the document nor its unfinished file
}

TEST(Documents, DateDefaultsToTodaysLocalDate) {
    test::TemporaryDirectory folder;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[16];
    std::strftime(today, sizeof today, "%d/%m/%Y", &local);
    const auto pdf =
        read_pdf(create_authorization_pdf(folder / "today.pdf", full_owner(), person(1), "Κείμενο."));
    // The date and the signature label must be on neighbouring lines, which ties the match to the
    // signing date; the owner's birth date elsewhere on the page cannot satisfy it.
    EXPECT_NE(pdf.text().find(std::string(today) + "\nΟ - Η Εξουσιοδοτ."), std::string::npos) << pdf.text();
}

}  // namespace
}  // namespace pelora
