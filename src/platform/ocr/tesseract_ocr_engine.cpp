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

struct PixDeleter {
    void operator()(Pix* pix) const { pixDestroy(&pix); }
};

class TesseractOcrEngine final : public OcrEngine {
public:
    explicit TesseractOcrEngine(std::unique_ptr<tesseract::TessBaseAPI> api) : api_(std::move(api)) {}
    ~TesseractOcrEngine() override { api_->End(); }

    std::string recognize(const std::filesystem::path& image_path) override {
        // With more than one OpenMP thread libtesseract spends most of a page
        // spinning; one thread on the caller is several times faster here.
        omp_set_num_threads(1);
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
    omp_set_num_threads(1);
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    // nullptr: TESSDATA_PREFIX or the library's own folder of languages.
    if (api->Init(nullptr, "ell", tesseract::OEM_DEFAULT) != 0) return nullptr;
    return std::make_unique<TesseractOcrEngine>(std::move(api));
}

}  // namespace pelora::ocr
