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
    const std::string text = _fold_text(engine->recognize(image));
    EXPECT_NE(text.find("ΕΠΩΝΥΜΟ: ΠΑΠΑΔΟΠΟΥΛΟΣ"), std::string::npos) << text;
    EXPECT_NE(text.find("987654321"), std::string::npos) << text;
}

// The test runs without OMP_THREAD_LIMIT (see CMakeLists.txt): recognition must
// still stay on the calling thread instead of starting spinning OpenMP workers.
TEST(OcrEngine, RecognitionStartsNoWorkerThreads) {
    const auto thread_count = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    test::TemporaryDirectory folder("ocr");
    test::write_typed_png(folder / "page.png", {"Όνομα: Γιώργος", "Επώνυμο: Παπαδόπουλος"});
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
    EXPECT_THROW(engine->recognize(folder / "broken.png"), OcrError);
    EXPECT_THROW(engine->recognize(folder / "missing.png"), OcrError);
}

TEST(OcrEngine, AReplacedFactoryCanTakeTheEngineAwayAndIsRestored) {
    {
        ScopedOcrEngineFactory unavailable([] { return std::unique_ptr<OcrEngine>(); });
        EXPECT_EQ(create_greek_ocr_engine(), nullptr);
    }
    {
        ScopedOcrEngineFactory throwing([]() -> std::unique_ptr<OcrEngine> { throw std::runtime_error("no"); });
        EXPECT_EQ(create_greek_ocr_engine(), nullptr);
    }
    EXPECT_NE(create_greek_ocr_engine(), nullptr);
}

}  // namespace
}  // namespace pelora::ocr
