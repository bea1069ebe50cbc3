// The Linux OCR engine: Tesseract 5 with the Greek language "ell" for pages,
// and the English model restricted to digits for reading numbers again.
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <algorithm>
#include <memory>

#include "platform/ocr/ocr_engine.h"

namespace pelora::ocr {
namespace {

// Pages are rendered at 144 pixels per inch; telling Tesseract so spares it a guess.
constexpr int RENDERED_PAGE_PPI = 144;

// The Greek model reads digits poorly: it inserts and drops digits in long
// numbers ("147258367" comes back as "1472583867"). The English model, held
// to these characters, reads them reliably.
constexpr const char* NUMBER_LANGUAGE = "eng";
constexpr const char* NUMBER_CHARACTERS = "0123456789 .-";
// Below this confidence (0 to 100) for any one character a number counts as
// unreadable: an empty reading is safe, a wrong digit is not.
constexpr float MIN_NUMBER_CHARACTER_CONFIDENCE = 80.0F;

// libtesseract asks OpenMP for several threads (num_threads clauses), which
// then spend most of a page spinning: one page costs several times as much CPU
// and wall time. OMP_THREAD_LIMIT=1 cures it only when set before the process
// starts; making parallel regions inactive on the calling thread works at any
// time and touches nothing else in the process.
void run_parallel_regions_on_this_thread_only() { omp_set_max_active_levels(0); }

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};
using PixPointer = std::unique_ptr<Pix, PixDeleter>;

PixPointer read_image(const std::filesystem::path& image_path) {
    PixPointer pix(pixRead(image_path.string().c_str()));
    if (!pix) throw OcrError("cannot decode image " + image_path.string());
    return pix;
}

std::string take_text(char* raw) {
    std::unique_ptr<char[]> owned(raw);
    return owned ? std::string(owned.get()) : std::string();
}

std::string without_trailing_breaks(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

OcrBox box_of(const tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
    OcrBox box;
    it.BoundingBox(level, &box.left, &box.top, &box.right, &box.bottom);
    return box;
}

// The lines and words of the recognised page, in reading order.
std::vector<OcrLine> lines_of(tesseract::TessBaseAPI& api) {
    std::vector<OcrLine> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_TEXTLINE)) return lines;
    do {
        OcrLine line;
        line.text = without_trailing_breaks(take_text(it->GetUTF8Text(tesseract::RIL_TEXTLINE)));
        do {
            if (it->Empty(tesseract::RIL_WORD)) continue;
            line.words.push_back(
                {take_text(it->GetUTF8Text(tesseract::RIL_WORD)), box_of(*it, tesseract::RIL_WORD)});
        } while (!it->IsAtFinalElement(tesseract::RIL_TEXTLINE, tesseract::RIL_WORD) &&
                 it->Next(tesseract::RIL_WORD));
        lines.push_back(std::move(line));
    } while (it->Next(tesseract::RIL_TEXTLINE));
    return lines;
}

// The lowest confidence of any character of the last recognition (100 when there is none).
float lowest_character_confidence(tesseract::TessBaseAPI& api) {
    float lowest = 100.0F;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it || it->Empty(tesseract::RIL_SYMBOL)) return lowest;
    do {
        lowest = std::min(lowest, it->Confidence(tesseract::RIL_SYMBOL));
    } while (it->Next(tesseract::RIL_SYMBOL));
    return lowest;
}

class TesseractOcrEngine final : public OcrEngine {
public:
    explicit TesseractOcrEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : page_(std::move(api)) {}
    ~TesseractOcrEngine() override {
        page_->End();
        if (numbers_) numbers_->End();
    }

    std::string recognize(const std::filesystem::path& image_path) override {
        return recognize_page(image_path).text;
    }

    OcrPage recognize_page(const std::filesystem::path& image_path) override {
        run_parallel_regions_on_this_thread_only();
        const PixPointer pix = read_image(image_path);
        page_->SetImage(pix.get());
        page_->SetSourceResolution(RENDERED_PAGE_PPI);
        OcrPage page;
        char* text = page_->GetUTF8Text();
        if (text == nullptr) {
            page_->Clear();
            throw OcrError("recognition failed for " + image_path.string());
        }
        page.text = take_text(text);
        page.lines = lines_of(*page_);
        page_->Clear();
        return page;
    }

    std::optional<std::string> recognize_number(const std::filesystem::path& image_path,
                                                const OcrBox& region) override {
        run_parallel_regions_on_this_thread_only();
        tesseract::TessBaseAPI* reader = number_reader();
        if (reader == nullptr) return std::nullopt;
        const PixPointer pix = read_image(image_path);
        const int left = std::max(region.left, 0);
        const int top = std::max(region.top, 0);
        const int right = std::min(region.right, static_cast<int>(pixGetWidth(pix.get())));
        const int bottom = std::min(region.bottom, static_cast<int>(pixGetHeight(pix.get())));
        if (right <= left || bottom <= top) return std::string();
        reader->SetImage(pix.get());
        reader->SetSourceResolution(RENDERED_PAGE_PPI);
        reader->SetRectangle(left, top, right - left, bottom - top);
        char* raw = reader->GetUTF8Text();
        if (raw == nullptr) {
            reader->Clear();
            throw OcrError("recognition failed for " + image_path.string());
        }
        std::string number = without_trailing_breaks(take_text(raw));
        if (lowest_character_confidence(*reader) < MIN_NUMBER_CHARACTER_CONFIDENCE) number.clear();
        reader->Clear();
        return number;
    }

private:
    // Made at the first number, so that pages without one pay nothing; nullptr
    // when the English model is missing.
    tesseract::TessBaseAPI* number_reader() {
        if (!numbers_tried_) {
            numbers_tried_ = true;
            auto api = std::make_unique<tesseract::TessBaseAPI>();
            if (api->Init(nullptr, NUMBER_LANGUAGE, tesseract::OEM_DEFAULT) == 0) {
                api->SetVariable("tessedit_char_whitelist", NUMBER_CHARACTERS);
                api->SetPageSegMode(tesseract::PSM_SINGLE_LINE);
                numbers_ = std::move(api);
            }
        }
        return numbers_.get();
    }

    std::unique_ptr<tesseract::TessBaseAPI> page_;
    std::unique_ptr<tesseract::TessBaseAPI> numbers_;
    bool numbers_tried_ = false;
};

}  // namespace

std::unique_ptr<OcrEngine> create_system_greek_ocr_engine() {
    run_parallel_regions_on_this_thread_only();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // nullptr: TESSDATA_PREFIX or the library's own folder of languages.
    if (api->Init(nullptr, "ell", tesseract::OEM_DEFAULT) != 0) return nullptr;
    return std::make_unique<TesseractOcrEngine>(std::move(api));
}

}  // namespace pelora::ocr
