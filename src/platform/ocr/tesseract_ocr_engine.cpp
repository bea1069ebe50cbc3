// The Linux OCR engine: Tesseract 5 with the Greek language "ell".
#include <leptonica/allheaders.h>
#include <omp.h>
#include <tesseract/baseapi.h>

#include <memory>

#include "platform/ocr/ocr_engine.h"

namespace pelora::ocr {
namespace {

// Pages are rendered at 144 pixels per inch; telling Tesseract so spares it a guess.
constexpr int RENDERED_PAGE_PPI = 144;

// libtesseract asks OpenMP for several threads (num_threads clauses), which
// then spend most of a page spinning: one page costs several times as much CPU
// and wall time. OMP_THREAD_LIMIT=1 cures it only when set before the process
// starts; making parallel regions inactive on the calling thread works at any
// time and touches nothing else in the process.
void run_parallel_regions_on_this_thread_only() { omp_set_max_active_levels(0); }

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

class TesseractOcrEngine final : public OcrEngine {
public:
    explicit TesseractOcrEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
    ~TesseractOcrEngine() override { api_->End(); }

    std::string recognize(const std::filesystem::path& image_path) override {
        run_parallel_regions_on_this_thread_only();
        std::unique_ptr<Pix, PixDeleter> pix(pixRead(image_path.string().c_str()));
        if (!pix) throw OcrError("cannot decode image " + image_path.string());
        api_->SetImage(pix.get());
        api_->SetSourceResolution(RENDERED_PAGE_PPI);
        std::unique_ptr<char[]> text(api_->GetUTF8Text());
        api_->Clear();
        if (!text) throw OcrError("recognition failed for " + image_path.string());
        return std::string(text.get());
    }

private:
    std::unique_ptr<tesseract::TessBaseAPI> api_;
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
