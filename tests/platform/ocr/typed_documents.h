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

}  // namespace pelora::test
