/*
 * Checks how a candidate's surname and tax number are taken from a PDF: from its text layer when
 * that names a surname, otherwise from recognised page images. Tests write small PDFs into a
 * temporary folder, run the extraction and compare the whole identity, including the word for its
 * source. Some use the engine the machine provides, while others install a scripted one through a
 * scoped factory to control page texts and failures. Several also look into the temp directory
 * afterwards, because page images must not outlive the call.
 */
#include "driving_school/pdf_identity.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "isolated_home.h"
#include "platform/ocr/ocr_engine.h"
#include "typed_documents.h"

namespace pelora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;

// The surname is typed with an accent, while the tests expect it folded, with ό turned into ο.
const test::TypedPage DECLARATION = {"ΥΠΕΥΘΥΝΗ ΔΗΛΩΣΗ", "Επώνυμο: Παπαδόπουλος", "Όνομα: Γιώργος",
                                     "ΑΦΜ: 987654321"};
// Names neither a surname nor a tax number, so a reader that meets this page has to go on to the
// next.
const test::TypedPage COVER = {"Σχολή Οδηγών", "Βεβαίωση παρακολούθησης"};

// Collects the status lines of a run.
struct StatusLines {
    std::vector<std::string> lines;
    // The callback captures this object by pointer, so the object must stay alive and in place
    // while the extraction runs.
    StatusCallback callback() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

// Matches direct entries of the temp directory by prefix alone, so a folder made by another
// process at the same time counts too.
std::vector<fs::path> leftover_page_folders() {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(QDir::tempPath().toStdString()))
        if (entry.path().filename().string().starts_with("pelora-ocr-")) found.push_back(entry.path());
    return found;
}

// A scripted engine: each page gets the next text, or throws where the script says.
class ScriptedEngine final : public ocr::OcrEngine {
public:
    using Step = std::function<std::string(const fs::path&)>;
    // Script and record belong to the caller and must outlive the engine. Because they are shared,
    // a newly created engine continues at the next step instead of starting again.
    explicit ScriptedEngine(std::vector<Step>* steps, std::vector<fs::path>* seen) : steps_(steps), seen_(seen) {}
    std::string recognize(const fs::path& image) override {
        seen_->push_back(image);
        // The path is recorded first, so the third call sees size 3 and runs step 2. A step that
        // throws therefore still leaves its path in the record, and calls past the end of the
        // script give empty text.
        const auto step = seen_->size() - 1;
        return step < steps_->size() ? (*steps_)[step](image) : std::string();
    }

private:
    std::vector<Step>* steps_;
    std::vector<fs::path>* seen_;
};

struct ScriptedOcr {
    std::vector<ScriptedEngine::Step> steps;
    std::vector<fs::path> seen;
    // Declared last so that it is destroyed first, before the steps and paths its engines point
    // to. The factory captures this object, which therefore must not be moved.
    ocr::ScopedOcrEngineFactory scope{[this] { return std::make_unique<ScriptedEngine>(&steps, &seen); }};
};

// The text is captured by value, so the step can run long after the argument is gone.
ScriptedEngine::Step says(std::string text) {
    return [text](const fs::path&) { return text; };
}

class PdfIdentity : public ::testing::Test {
protected:
    test::TemporaryDirectory folder{"pdf-identity"};
};

TEST_F(PdfIdentity, TextLayerGivesPdfTextWithoutOcr) {
    const auto pdf = folder / "declaration.pdf";
    test::write_text_pdf(pdf, {COVER, DECLARATION});
    StatusLines status;
    // The surname stands on the second page, so the text layer must be searched beyond the cover.
    EXPECT_EQ(extract_candidate_identity(pdf, status.callback()),
              (CandidateIdentity{"Παπαδοπουλος", "987654321", "pdf_text"}));
    EXPECT_TRUE(status.lines.empty());
}

TEST_F(PdfIdentity, EmbeddedTextJoinsPagesWithAnEmptyLine) {
    const auto pdf = folder / "pages.pdf";
    test::write_text_pdf(pdf, {{"Πρώτη γραμμή", "Δεύτερη γραμμή"}, {}, {"Τρίτη σελίδα"}});
    const std::string text = _read_embedded_text(pdf);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The blank middle page adds an empty text with a separator on each side, which makes four
    // line breaks in a row.
    EXPECT_EQ(text, "Πρώτη γραμμή\nΔεύτερη γραμμή\n\n\n\nΤρίτη σελίδα");
}

TEST_F(PdfIdentity, ImageOnlyDeclarationIsReadByTesseract) {
    const auto pdf = folder / "scan.pdf";
    test::write_image_pdf(pdf, {DECLARATION});
    // Proves that the page has no text layer; otherwise the identity below could come from there
    // and the test would say nothing about OCR.
    ASSERT_EQ(_read_embedded_text(pdf), "");
    StatusLines status;
    EXPECT_EQ(extract_candidate_identity(pdf, status.callback()),
              (CandidateIdentity{"Παπαδοπουλος", "987654321", "windows_ocr"}));
    EXPECT_THAT(status.lines, ElementsAre("Το PDF δεν έχει αναγνώσιμο κείμενο. Εκτέλεση τοπικού ελληνικού OCR…",
                                          "Τοπική αναγνώριση κειμένου PDF, σελίδα 1/1…"));
    EXPECT_TRUE(leftover_page_folders().empty());
}

TEST_F(PdfIdentity, OcrStopsAtThePageThatNamesTheSurname) {
    const auto pdf = folder / "ten-pages.pdf";
    // Pages 3 to 10 carry another surname and number, so reading past page 2 could change the
    // result.
    std::vector<test::TypedPage> pages = {COVER, DECLARATION};
    while (pages.size() < 10) pages.push_back({"Επώνυμο: Λάθος", "ΑΦΜ: 111111111"});
    test::write_image_pdf(pdf, pages);
    StatusLines status;
    EXPECT_EQ(extract_candidate_identity(pdf, status.callback()),
              (CandidateIdentity{"Παπαδοπουλος", "987654321", "windows_ocr"}));
    // The total is 6 although the file has ten pages, because the page limit caps it. The absence
    // of a third page line shows that reading stopped at the declaration.
    EXPECT_THAT(status.lines, ElementsAre(StartsWith("Το PDF δεν έχει"),
                                          "Τοπική αναγνώριση κειμένου PDF, σελίδα 1/6…",
                                          "Τοπική αναγνώριση κειμένου PDF, σελίδα 2/6…"));
}

TEST_F(PdfIdentity, WithoutASurnameSixPagesAreRecognisedInATemporaryFolder) {
    const auto pdf = folder / "seven-pages.pdf";
    // One page more than the limit: a seventh recognition would show up as a seventh entry in the
    // record.
    test::write_image_pdf(pdf, std::vector<test::TypedPage>(7, COVER));
    ScriptedOcr ocr;
    std::vector<bool> image_existed;
    for (int n = 0; n < 6; ++n)
        ocr.steps.push_back([&](const fs::path& image) {
            // Checked inside the step, because the image is deleted with its folder before the
            // call returns.
            image_existed.push_back(fs::is_regular_file(image));
            return std::string("Σχολή Οδηγών");
        });

    EXPECT_EQ(_read_with_windows_ocr(pdf), "Σχολή Οδηγών\n\nΣχολή Οδηγών\n\nΣχολή Οδηγών\n\n"
                                           "Σχολή Οδηγών\n\nΣχολή Οδηγών\n\nΣχολή Οδηγών");
    ASSERT_EQ(ocr.seen.size(), 6u);
    for (std::size_t i = 0; i < ocr.seen.size(); ++i) {
        EXPECT_TRUE(ocr.seen[i].is_absolute());
        EXPECT_EQ(ocr.seen[i].filename(), "page-" + std::to_string(i + 1) + ".png");
        EXPECT_THAT(ocr.seen[i].parent_path().filename().string(), StartsWith("pelora-ocr-"));
        EXPECT_TRUE(image_existed[i]);
    }
    EXPECT_FALSE(fs::exists(ocr.seen[0].parent_path()));
    EXPECT_TRUE(leftover_page_folders().empty());
}

TEST_F(PdfIdentity, RecognitionErrorKeepsThePagesReadSoFar) {
    const auto pdf = folder / "three-pages.pdf";
    test::write_image_pdf(pdf, std::vector<test::TypedPage>(3, COVER));
    ScriptedOcr ocr;
    // The second page throws, so the first text is kept and page three is not tried: two paths are
    // seen, not three.
    ocr.steps = {says("Σελίδα ένα"), [](const fs::path&) -> std::string { throw ocr::OcrError("engine failed"); }};
    EXPECT_EQ(_read_with_windows_ocr(pdf), "Σελίδα ένα");
    EXPECT_EQ(ocr.seen.size(), 2u);
    EXPECT_TRUE(leftover_page_folders().empty());
}

TEST_F(PdfIdentity, WithoutAnEngineOnePageGivesNoneAndTwoPagesGiveOcr) {
    // A factory that returns null stands for a computer without an engine, and stays installed
    // until the test ends.
    ocr::ScopedOcrEngineFactory unavailable([] { return std::unique_ptr<ocr::OcrEngine>(); });
    const auto one = folder / "one.pdf";
    const auto two = folder / "two.pdf";
    test::write_image_pdf(one, {DECLARATION});
    test::write_image_pdf(two, {DECLARATION, DECLARATION});

    StatusLines status;
    EXPECT_EQ(extract_candidate_identity(one, status.callback()), (CandidateIdentity{"", "", "none"}));
    EXPECT_EQ(status.lines.size(), 2u);
    // Two empty page texts joined by "\n\n" are not an empty text.
    EXPECT_EQ(extract_candidate_identity(two), (CandidateIdentity{"", "", "windows_ocr"}));
    EXPECT_EQ(_recognize_image(folder / "any.png"), "");
}

TEST_F(PdfIdentity, EmbeddedTaxIdIsKeptUnlessOcrFindsOne) {
    const auto pdf = folder / "tax-only.pdf";
    // The text layer has a tax number but no surname, and the missing surname alone is enough to
    // start OCR.
    test::write_text_pdf(pdf, {{"Βεβαίωση", "ΑΦΜ: 111222333"}});
    {
        // Each block has its own script, so the first factory is withdrawn before the second is
        // installed. Here OCR finds only a surname and the embedded number fills the gap.
        ScriptedOcr ocr;
        ocr.steps = {says("Επώνυμο: Κώστα")};
        EXPECT_EQ(extract_candidate_identity(pdf), (CandidateIdentity{"Κωστα", "111222333", "windows_ocr"}));
    }
    {
        ScriptedOcr ocr;
        // Now OCR reads a number as well, and it replaces the embedded 111222333.
        ocr.steps = {says("Επώνυμο: Κώστα\nΑΦΜ: 444555666")};
        EXPECT_EQ(extract_candidate_identity(pdf), (CandidateIdentity{"Κωστα", "444555666", "windows_ocr"}));
    }
}

TEST_F(PdfIdentity, UnreadableFilesGiveNoneAndNeverThrow) {
    test::write_file(folder / "garbage.pdf", "this is not a PDF at all");
    test::write_file(folder / "empty.pdf", "");
    test::write_file(folder / "truncated.pdf", "%PDF-1.5\n1 0 obj\n<< /Type /Catalog");
    for (const auto& path : {folder / "garbage.pdf", folder / "empty.pdf", folder / "truncated.pdf",
                             folder / "missing.pdf", folder.path()}) {
        StatusLines status;
        CandidateIdentity identity;
        EXPECT_NO_THROW(identity = extract_candidate_identity(path, status.callback())) << path;
        EXPECT_EQ(identity, CandidateIdentity{}) << path;
        EXPECT_EQ(status.lines.size(), 1u) << path;  // OCR was tried, but no page could be opened
    }
    EXPECT_TRUE(leftover_page_folders().empty());
}

// Reading failures end in empty text, but a page that cannot be rendered or
// written to an image file is an error of this computer, passed to the caller.
TEST_F(PdfIdentity, FailureToWritePageImagesPassesToTheCaller) {
    const auto pdf = folder / "scan.pdf";
    test::write_image_pdf(pdf, {DECLARATION});
    const QByteArray temporary = qgetenv("TMPDIR");
    // The page folder has to be created below a directory that does not exist, so the failure
    // comes before any recognition.
    qputenv("TMPDIR", QByteArray::fromStdString((folder / "no-such-folder").string()));
    EXPECT_THROW(extract_candidate_identity(pdf), std::runtime_error);
    // The environment is shared by the whole process, so later tests need the old value back.
    // EXPECT_THROW lets the test reach this line even when the check fails.
    qputenv("TMPDIR", temporary);
}

TEST_F(PdfIdentity, ReadsOnAWorkerThread) {
    const auto pdf = folder / "declaration.pdf";
    test::write_text_pdf(pdf, {DECLARATION});
    CandidateIdentity identity;
    std::thread worker([&] { identity = extract_candidate_identity(pdf); });
    // Joining first makes the worker's write to the identity visible here without a lock.
    worker.join();
    EXPECT_EQ(identity, (CandidateIdentity{"Παπαδοπουλος", "987654321", "pdf_text"}));
}

}  // namespace
}  // namespace pelora
