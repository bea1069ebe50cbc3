/*
 * Runs the Greek OCR engine on pages drawn for the purpose: a test writes a PNG into a temporary
 * folder, gets an engine from create_greek_ocr_engine and compares the text, boxes or errors it
 * gives. A null engine ends the test at once, because the next step calls it. The last test
 * replaces the factory behind that function through scoped objects, so each one has to be
 * destroyed before the next check.
 */
#include "platform/ocr/ocr_engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "app/text.h"
#include "isolated_home.h"
#include "typed_documents.h"

namespace pelora::ocr {
namespace {

TEST(OcrEngine, TesseractReadsTypedGreekFromAPng) {
    test::TemporaryDirectory folder("ocr");
    const auto image = folder / "page.png";
    test::write_typed_png(image, {"Υπεύθυνη Δήλωση", "Επώνυμο: Παπαδόπουλος", "ΑΦΜ: 987654321"});

    const auto engine = create_greek_ocr_engine();
    ASSERT_NE(engine, nullptr) << "Tesseract with the Greek language (ell) is missing";
    // Folding lets the search ignore case and accents: the page is typed as "Επώνυμο:
    // Παπαδόπουλος" but is looked for in unaccented capitals.
    const std::string text = _fold_text(engine->recognize(image));
    EXPECT_NE(text.find("ΕΠΩΝΥΜΟ: ΠΑΠΑΔΟΠΟΥΛΟΣ"), std::string::npos) << text;
    EXPECT_NE(text.find("987654321"), std::string::npos) << text;
}

// The page's lines and words with their boxes, and a second reading of a
// number's box by the reader that knows only digits.
TEST(OcrEngine, TesseractReportsWordBoxesAndReadsANumberAgain) {
    test::TemporaryDirectory folder("ocr");
    const auto image = folder / "page.png";
    test::write_typed_png(image, {"Επώνυμο: Παπαδόπουλος", "Α.Φ.Μ.: 147258367 Αθήνα"});

    const auto engine = create_greek_ocr_engine();
    ASSERT_NE(engine, nullptr);
    const OcrPage page = engine->recognize_page(image);
    ASSERT_EQ(page.lines.size(), 2u) << page.text;
    const OcrLine& tax_line = page.lines[1];
    EXPECT_NE(page.text.find(tax_line.text), std::string::npos);
    // The three words are the label, the number and the city, so index 1 below is the number;
    // another split would shift the indexes.
    ASSERT_EQ(tax_line.words.size(), 3u) << tax_line.text;
    const OcrBox number = tax_line.words[1].box;
    EXPECT_LT(tax_line.words[0].box.right, number.left);
    EXPECT_LT(number.right, tax_line.words[2].box.left);
    // Vertical positions grow downwards, so the first line's bottom is smaller than the top of the
    // number on the second line.
    EXPECT_LT(page.lines[0].words[0].box.bottom, number.top);

    const OcrBox margin{number.left - 8, number.top - 8, number.right + 8, number.bottom + 8};
    EXPECT_EQ(engine->recognize_number(image, margin), "147258367");
    // The Greek word beside it holds no digit the reader is sure of.
    const OcrBox word = tax_line.words[2].box;
    EXPECT_EQ(engine->recognize_number(image, {word.left - 8, word.top - 8, word.right + 8, word.bottom + 8}),
              "");
    // A region outside the image reads nothing.
    EXPECT_EQ(engine->recognize_number(image, {5000, 5000, 5100, 5100}), "");
}

// The test runs without OMP_THREAD_LIMIT (see CMakeLists.txt): recognition must
// still stay on the calling thread instead of starting spinning OpenMP workers.
TEST(OcrEngine, RecognitionStartsNoWorkerThreads) {
    // Linux keeps one entry in this folder for each thread of the process, so counting the entries
    // counts the threads.
    const auto thread_count = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    test::TemporaryDirectory folder("ocr");
    test::write_typed_png(folder / "page.png", {"Όνομα: Γιώργος", "Επώνυμο: Παπαδόπουλος"});
    // Counted before the engine exists and again while it is still alive, so workers kept waiting
    // by either its creation or the reading would show.
    const auto before = thread_count();
    const auto engine = create_greek_ocr_engine();
    ASSERT_NE(engine, nullptr);
    engine->recognize(folder / "page.png");
    EXPECT_EQ(thread_count(), before);
}

TEST(OcrEngine, UnreadableImageIsARecognitionError) {
    test::TemporaryDirectory folder("ocr");
    test::write_file(folder / "broken.png", "not an image");
    const auto engine = create_greek_ocr_engine();
    ASSERT_NE(engine, nullptr);
    // Content that is no image and a path that does not exist must both throw, so that neither
    // passes for a page without text.
    EXPECT_THROW(engine->recognize(folder / "broken.png"), OcrError);
    EXPECT_THROW(engine->recognize(folder / "missing.png"), OcrError);
}

TEST(OcrEngine, AReplacedFactoryCanTakeTheEngineAwayAndIsRestored) {
    {
        ScopedOcrEngineFactory unavailable([] { return std::unique_ptr<OcrEngine>(); });
        EXPECT_EQ(create_greek_ocr_engine(), nullptr);
    }
    {
        // An exception from the factory must also come out as a null engine, which leaves callers
        // one case to check.
        ScopedOcrEngineFactory throwing(
            []() -> std::unique_ptr<OcrEngine> { throw std::runtime_error("no"); });
        EXPECT_EQ(create_greek_ocr_engine(), nullptr);
    }
    EXPECT_NE(create_greek_ocr_engine(), nullptr);
}

}  // namespace
}  // namespace pelora::ocr
