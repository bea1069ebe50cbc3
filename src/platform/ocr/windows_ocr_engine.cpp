// The Windows OCR engine of the Windows Runtime for the language "el"
// (C++/WinRT). Only built on Windows.
#ifdef _WIN32
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Globalization.h>
#include <winrt/Windows.Graphics.Imaging.h>
#include <winrt/Windows.Media.Ocr.h>
#include <winrt/Windows.Storage.Streams.h>
#include <winrt/Windows.Storage.h>

#include "platform/ocr/ocr_engine.h"

namespace pelora::ocr {
namespace {

using namespace winrt;

class WindowsOcrEngine final : public OcrEngine {
public:
    explicit WindowsOcrEngine(Windows::Media::Ocr::OcrEngine engine) : engine_(std::move(engine)) {}

    std::string recognize(const std::filesystem::path& image_path) override {
        try {
            const auto absolute = std::filesystem::absolute(image_path);
            auto file = Windows::Storage::StorageFile::GetFileFromPathAsync(absolute.wstring()).get();
            auto stream = file.OpenAsync(Windows::Storage::FileAccessMode::Read).get();
            std::string text;
            try {
                auto decoder = Windows::Graphics::Imaging::BitmapDecoder::CreateAsync(stream).get();
                // Page images are grey; ask for the format that the engine takes in every case.
                auto bitmap =
                    decoder
                        .GetSoftwareBitmapAsync(Windows::Graphics::Imaging::BitmapPixelFormat::Bgra8,
                                                Windows::Graphics::Imaging::BitmapAlphaMode::Premultiplied)
                        .get();
                text = to_string(engine_.RecognizeAsync(bitmap).get().Text());
            } catch (...) {
                stream.Close();
                throw;
            }
            stream.Close();
            return text;
        } catch (const hresult_error& error) {
            throw OcrError(to_string(error.message()));
        }
    }

private:
    Windows::Media::Ocr::OcrEngine engine_;
};

}  // namespace

std::unique_ptr<OcrEngine> create_system_greek_ocr_engine() {
    try {
        init_apartment(apartment_type::multi_threaded);
    } catch (const hresult_error&) {
        // The thread already has an apartment of another kind; that serves too.
    }
    try {
        auto engine =
            Windows::Media::Ocr::OcrEngine::TryCreateFromLanguage(Windows::Globalization::Language(L"el"));
        if (!engine) return nullptr;
        return std::make_unique<WindowsOcrEngine>(engine);
    } catch (const hresult_error&) {
        return nullptr;
    }
}

}  // namespace pelora::ocr
#endif  // _WIN32
