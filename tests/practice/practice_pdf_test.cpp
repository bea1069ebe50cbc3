// The practice PDFs read back with QtPdf: each carries the stamp, the sample
// certificate names its candidate as the upload reads it, and a stamped
// document keeps its own text on every page.
#include "practice/practice_pdf.h"

#include <gtest/gtest.h>

#include <QPdfDocument>
#include <QString>

#include "documents/generated_documents.h"
#include "driving_school/pdf_identity.h"
#include "isolated_home.h"
#include "typed_documents.h"

using namespace pelora;
using namespace pelora::practice;
namespace fs = std::filesystem;

namespace {

// The text of each page, as the reader gives it.
std::vector<QString> page_texts(const fs::path& path) {
    // A document that doesn't load gives an empty list, so callers assert the number of pages
    // before they index into it.
    QPdfDocument document;
    if (document.load(QString::fromStdString(path.string())) != QPdfDocument::Error::None) return {};
    std::vector<QString> pages;
    for (int page = 0; page < document.pageCount(); ++page) pages.push_back(document.getAllText(page).text());
    return pages;
}

// Decoded once from UTF-8, so that it compares directly with the QString text the reader returns.
const QString STAMP = QString::fromUtf8(PRACTICE_STAMP);

}  // namespace

TEST(PracticePdf, SampleCertificateNamesItsCandidateBeforeAndAfterTheStampOfTheCertifiedCopy) {
    const test::TemporaryDirectory folder("sample");
    const PracticeCandidate& candidate = sample_candidate();
    const std::string sample = sample_attendance_certificate(candidate);
    test::write_file(folder / "sample.pdf", sample);
    // The sample is expected to carry the stamp already, so the certified copy has been through
    // stamping on top of that. Its text must still be readable afterwards.
    test::write_file(folder / "certified.pdf", stamp_practice_pdf(sample));

    // Both files go through the same checks, and SCOPED_TRACE puts the file's name into a failure
    // message.
    for (const char* name : {"sample.pdf", "certified.pdf"}) {
        SCOPED_TRACE(name);
        const auto pages = page_texts(folder / name);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].contains(STAMP)) << pages[0].toStdString();
        EXPECT_TRUE(pages[0].contains(QStringLiteral("ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ")));
        const CandidateIdentity identity = extract_candidate_identity(folder / name);
        // The surname is read back without accents, so the expected one is put through the same
        // folding first; the tax id is compared as it stands.
        EXPECT_EQ(identity.surname, _without_accents(candidate.surname));
        EXPECT_EQ(identity.tax_id, candidate.tax_id);
        // An identity from another source fails here even when the name and tax id match.
        EXPECT_EQ(identity.source, "pdf_text");
    }
}

TEST(PracticePdf, StampGoesOnEveryPageAndKeepsTheDocumentsText) {
    const test::TemporaryDirectory folder("stamp");
    // Each inner list is one page. The texts differ, so a page that was dropped, repeated or
    // swapped shows up in the checks below.
    test::write_text_pdf(folder / "two-pages.pdf", {{"Πρώτη σελίδα του εγγράφου"}, {"Δεύτερη σελίδα"}});
    test::write_file(folder / "stamped.pdf",
                     stamp_practice_pdf(test::read_file_bytes(folder / "two-pages.pdf")));

    const auto pages = page_texts(folder / "stamped.pdf");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Πρώτη σελίδα του εγγράφου"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Δεύτερη σελίδα"))) << pages[1].toStdString();
    for (const QString& page : pages) EXPECT_TRUE(page.contains(STAMP)) << page.toStdString();
}

TEST(PracticePdf, TheProgramsOwnDeclarationKeepsItsTextUnderTheStamp) {
    const test::TemporaryDirectory folder("declaration");
    const nlohmann::ordered_json owner = {{"first_name", "Μαρία"}, {"last_name", "Κωνσταντίνου"}};
    // This PDF comes from the program's own generator rather than the test helper, so stamping is
    // also tried on the structure and fonts that the generator writes.
    create_declaration_pdf(folder / "declaration.pdf", owner, "Σχολή Οδηγών", "Παρακολούθησα τα μαθήματα.");
    test::write_file(folder / "stamped.pdf", stamp_practice_pdf(test::read_file_bytes(folder / "declaration.pdf")));
    const auto pages = page_texts(folder / "stamped.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Παρακολούθησα τα μαθήματα."))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(STAMP)) << pages[0].toStdString();
}

TEST(PracticePdf, WhatIsNoPdfOrHasNoPageCannotBeStamped) {
    // It has a header, a catalog and a page tree, but the tree's Count is 0, so there is no page
    // to put a stamp on.
    const std::string no_pages =
        "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\n"
        "trailer<</Root 1 0 R>>\n%%EOF\n";
    // In order: empty input, a PDF header with no objects behind it, plain text without a header,
    // and the document without pages. Each must end in an exception rather than in returned bytes,
    // so a caller cannot store an unstamped result by mistake.
    for (const std::string& bytes :
         {std::string(), std::string("%PDF-1.4\nnothing else"), std::string("hello"), no_pages}) {
        EXPECT_THROW(stamp_practice_pdf(bytes), std::runtime_error) << bytes;
    }
}

TEST(PracticePdf, PagesOfTheServicesShowTheirGreekLinesAndTheStamp) {
    const test::TemporaryDirectory folder("page");
    // Greek letters and the long dash lie outside ASCII. A PDF draws text by glyph codes, so they
    // read back correctly when the file also lets the reader map those codes to Unicode; a page
    // that merely looks right would fail below.
    test::write_file(folder / "page.pdf",
                     practice_pdf({"e-Παράβολο — αντίγραφο", "Κωδικός πληρωμής: 12345"}));
    const auto pages = page_texts(folder / "page.pdf");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("e-Παράβολο — αντίγραφο"))) << pages[0].toStdString();
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Κωδικός πληρωμής: 12345")));
    EXPECT_TRUE(pages[0].contains(STAMP));
}
