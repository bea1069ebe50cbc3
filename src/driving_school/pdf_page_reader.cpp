// Reading the text of a PDF: the embedded text through QtPdf (the PDFium
// engine), and OCR of the pages rendered to PNG images.
#include <QDir>
#include <QImage>
#include <QPdfDocument>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/program_folders.h"
#include "automation/pdf_text.h"
#include "driving_school/ocr_tax_number.h"
#include "driving_school/pdf_identity.h"
#include "platform/ocr/ocr_engine.h"

namespace pelora {
namespace {

QString to_qstring(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}

std::filesystem::path to_path(const QString& text) { return std::filesystem::path(text.toStdU16String()); }

std::string join_pages(const std::vector<std::string>& pages) {
    std::string out;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i > 0) out += "\n\n";
        out += pages[i];
    }
    return out;
}

// Opens a PDF; nullptr when it cannot be read (missing, damaged, encrypted).
std::unique_ptr<QPdfDocument> open_pdf(const std::filesystem::path& path) {
    auto document = std::make_unique<QPdfDocument>();
    if (document->load(to_qstring(path)) != QPdfDocument::Error::None) return nullptr;
    return document;
}

// Renders one page at 144 pixels per inch to "page-{n}.png" in `folder`, in
// shades of grey: the engines read it as well as colour, and Tesseract spends
// about a third less time on it.
std::filesystem::path render_page_image(QPdfDocument& document, int page, const QDir& folder) {
    const QSize size = (document.pagePointSize(page) * OCR_RENDER_SCALE).toSize();
    const QImage image = document.render(page, size).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull()) throw std::runtime_error("cannot render PDF page " + std::to_string(page + 1));
    const QString file = folder.filePath(QStringLiteral("page-%1.png").arg(page + 1));
    if (!image.save(file, "PNG")) throw std::runtime_error("cannot write page image " + file.toStdString());
    return to_path(file);
}

std::string recognize_with(ocr::OcrEngine* engine, const std::filesystem::path& image_path) {
    if (engine == nullptr) return {};
    const auto absolute = std::filesystem::absolute(image_path);
    return _read_tax_numbers_again(*engine, absolute, engine->recognize_page(absolute));
}

}  // namespace

std::string _read_embedded_text(const std::filesystem::path& path) { return read_pdf_text(path); }

std::string _recognize_image(const std::filesystem::path& image_path) {
    const auto engine = ocr::create_greek_ocr_engine();
    return recognize_with(engine.get(), image_path);
}

std::string _read_with_windows_ocr(const std::filesystem::path& path, int max_pages,
                                   const StatusCallback& status) {
    std::unique_ptr<QPdfDocument> document;
    try {
        document = open_pdf(path);
    } catch (...) {
    }
    if (!document) return {};
    const int page_count = std::min(document->pageCount(), max_pages);

    // Removed with its images when this routine ends, however it ends.
    // The system's temporary folder must exist: Qt would fall back to the current folder.
    QTemporaryDir folder(to_qstring(temporary_directory() / "pelora-ocr-XXXXXX"));
    if (!folder.isValid()) throw std::runtime_error("cannot create a temporary folder for page images");
    const QDir images(folder.path());

    // One engine serves every page of the run; none means every page reads empty.
    const auto engine = ocr::create_greek_ocr_engine();
    std::vector<std::string> texts;
    for (int n = 1; n <= page_count; ++n) {
        if (status) {
            status("Τοπική αναγνώριση κειμένου PDF, σελίδα " + std::to_string(n) + "/" +
                   std::to_string(page_count) + "…");
        }
        const auto image = render_page_image(*document, n - 1, images);
        std::string text;
        try {
            text = recognize_with(engine.get(), image);
        } catch (...) {
            return join_pages(texts);
        }
        texts.push_back(std::move(text));
        if (!extract_surname_from_text(texts.back()).empty()) break;
    }
    return join_pages(texts);
}

}  // namespace pelora
