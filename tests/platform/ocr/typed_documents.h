#pragma once
// Pages of typed text made with cairo for OCR and PDF-reading tests. A page is
// its lines, drawn top to bottom in Liberation Sans at 14 points on A4.
#include <filesystem>
#include <string>
#include <vector>

namespace pelora::test {

using TypedPage = std::vector<std::string>;

// A PNG of one page at 144 pixels per inch.
void write_typed_png(const std::filesystem::path& path, const TypedPage& page);
// A PDF whose pages carry the lines as real text (a text layer).
void write_text_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages);
// A PDF whose pages are only pictures of the lines (a scan): no text layer.
void write_image_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages);

// How a page looks after a trip through an office scanner.
struct ScanLook {
    std::string font = "Liberation Sans";  // a family fontconfig knows: DejaVu or Liberation
    double font_size_pt = 14.0;
    double tilt_degrees = 0.0;  // the sheet lay askew, turned about the page's centre
    double noise = 0.0;         // standard deviation of the grey-level noise (0 to 255)
    double speck_share = 0.0;   // share of pixels turned into dark specks of dust
    unsigned seed = 1;          // the same seed draws the same noise
};

// An image-only PDF at 144 pixels per inch, drawn with the look of a scan.
void write_scanned_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages,
                       const ScanLook& look);

}  // namespace pelora::test
