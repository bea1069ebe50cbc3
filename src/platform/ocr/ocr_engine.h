#pragma once
// Optical character recognition of Greek text in an image file. On Linux the
// engine is Tesseract 5 with the language "ell"; on Windows the Windows Runtime
// OCR engine for "el". The engine is optional on every system: when it or its
// Greek language is missing, create_greek_ocr_engine() gives nullptr.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelora::ocr {

// Recognition of one image failed (unreadable image, engine error).
class OcrError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where something recognised lies in the image, in pixels (right and bottom exclusive).
struct OcrBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct OcrWord {
    std::string text;
    OcrBox box;
};

// A line as it stands in the page text (without its line break), and its words.
struct OcrLine {
    std::string text;
    std::vector<OcrWord> words;
};

struct OcrPage {
    std::string text;            // the whole recognised text, as recognize() gives it
    std::vector<OcrLine> lines;  // in reading order; empty when the engine reports no layout
};

class OcrEngine {
public:
    virtual ~OcrEngine() = default;
    // The whole recognised text of the image (empty when there is none).
    // Runs to completion on the calling thread; throws OcrError on failure.
    virtual std::string recognize(const std::filesystem::path& image_path) = 0;

    // The text with its lines and words. An engine that reports no layout gives the text alone.
    virtual OcrPage recognize_page(const std::filesystem::path& image_path) {
        return {recognize(image_path), {}};
    }

    // Reads a region of the image again with a reader that knows only digits,
    // blanks, dots and hyphens, for numbers that a reader of Greek letters
    // garbles. Gives the characters read, or empty text when the reader is
    // unsure of any digit; nullopt when this engine has no such reader.
    virtual std::optional<std::string> recognize_number(const std::filesystem::path& image_path,
                                                        const OcrBox& region) {
        (void)image_path;
        (void)region;
        return std::nullopt;
    }
};

// A Greek engine of this system, or nullptr when none can be created. Never throws.
std::unique_ptr<OcrEngine> create_greek_ocr_engine();

// Replaces how create_greek_ocr_engine() makes engines, so that a test can take
// the engine away (a factory that returns nullptr) or script a failing one.
// An empty function restores the system's engine.
using OcrEngineFactory = std::function<std::unique_ptr<OcrEngine>()>;
void set_ocr_engine_factory(OcrEngineFactory factory);

// Sets the factory for the lifetime of the object and restores the system's after.
class ScopedOcrEngineFactory {
public:
    explicit ScopedOcrEngineFactory(OcrEngineFactory factory) { set_ocr_engine_factory(std::move(factory)); }
    ~ScopedOcrEngineFactory() { set_ocr_engine_factory({}); }
    ScopedOcrEngineFactory(const ScopedOcrEngineFactory&) = delete;
    ScopedOcrEngineFactory& operator=(const ScopedOcrEngineFactory&) = delete;
};

// The system's own engine, without the replacement above (nullptr when unavailable).
std::unique_ptr<OcrEngine> create_system_greek_ocr_engine();

}  // namespace pelora::ocr
