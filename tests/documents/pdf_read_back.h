#pragma once
// A written PDF read back with QtPdf, the reader the product itself uses.
#include <gtest/gtest.h>

#include <QRectF>
#include <filesystem>
#include <string>
#include <vector>

namespace pelora::test {

struct PdfReadBack {
    std::vector<std::string> pages;  // text of each page, lines joined by "\n"
    std::string title, author, creator;

    // All pages, each followed by "\n".
    std::string text() const;
    // 0-based page holding `needle`, or -1.
    int page_of(const std::string& needle) const;
};

// Throws std::runtime_error when QtPdf cannot open the file.
PdfReadBack read_pdf(const std::filesystem::path& file);

// Bounding box (points from the page's top left) of the first `needle` on `page`.
QRectF text_box(const std::filesystem::path& file, int page, const std::string& needle);

// Whether `needles` occur in `text` in this order; on failure names the first one missing.
::testing::AssertionResult appear_in_order(const std::string& text, const std::vector<std::string>& needles);

}  // namespace pelora::test
