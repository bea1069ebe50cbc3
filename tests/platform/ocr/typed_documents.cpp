/*
 * Draws typed lines with cairo and writes them as PNG or PDF. PNGs and scanned PDFs share
 * page_image, which renders a page to pixels, tilts it and adds noise if the look asks for it.
 * PDFs share write_pdf, which loops over the pages and takes the drawing of one page as a
 * callable: text PDFs draw glyphs straight into the document, scanned ones paste the finished
 * picture. A failed write ends in a runtime_error.
 */
#include "typed_documents.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

namespace pelora::test {
namespace {

constexpr double A4_WIDTH_PT = 595.0;
constexpr double A4_HEIGHT_PT = 842.0;
// An A4 page of 595 by 842 points becomes 1190 by 1684 pixels.
constexpr double PIXELS_PER_POINT = 2.0;  // 144 pixels per inch

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

// Draws the lines in points; the caller has set the scale.
void draw_lines(cairo_t* cr, const TypedPage& page, const ScanLook& look = {}) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_select_font_face(cr, look.font.c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, look.font_size_pt);
    // This is the first baseline, and the next ones follow at twice the font size: at 14 points
    // they lie at 90, 118 and 146. Nothing wraps or starts a new page, so lines that are too long
    // or too many run off the sheet.
    double y = 90.0;
    for (const auto& line : page) {
        cairo_move_to(cr, 60.0, y);
        cairo_show_text(cr, line.c_str());
        y += 2.0 * look.font_size_pt;
    }
}

// Grey-level noise and dark specks over the whole image, the same for the same seed.
void add_scanner_noise(cairo_surface_t* image, const ScanLook& look) {
    // Cairo must finish its pending drawing before the pixels are touched directly, and must be
    // told afterwards that they changed.
    cairo_surface_flush(image);
    std::mt19937 random(look.seed);
    std::normal_distribution<double> grain(0.0, look.noise);
    std::bernoulli_distribution speck(look.speck_share);
    std::uniform_int_distribution<int> speck_grey(0, 90);
    unsigned char* data = cairo_image_surface_get_data(image);
    const int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < cairo_image_surface_get_height(image); ++y) {
        // The stride counts bytes and may include padding, so the row's address is worked out in
        // bytes before the cast to pixels.
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < cairo_image_surface_get_width(image); ++x) {
            const double ink = static_cast<double>(row[x] & 0xFFu);  // the page is grey: any channel serves
            const double grey = speck(random) ? speck_grey(random) : ink + grain(random);
            // Grain can push a value out of range: white at 255 plus 12 gives 267, which is cut
            // back to 255 so that it cannot spill into the next channel.
            const auto level = static_cast<std::uint32_t>(std::clamp(std::lround(grey), 0L, 255L));
            row[x] = level << 16 | level << 8 | level;
        }
    }
    cairo_surface_mark_dirty(image);
}

Surface page_image(const TypedPage& page, const ScanLook& look = {}) {
    const double width = A4_WIDTH_PT * PIXELS_PER_POINT;
    const double height = A4_HEIGHT_PT * PIXELS_PER_POINT;
    Surface image(
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width), static_cast<int>(height)));
    Context cr(cairo_create(image.get()));
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Cairo applies the transformation added last to the points first. The page centre is
    // therefore moved to the origin, turned and moved back. The white background was painted
    // before the turn, so the corners stay covered.
    cairo_translate(cr.get(), width / 2, height / 2);
    cairo_rotate(cr.get(), look.tilt_degrees * std::numbers::pi / 180.0);
    cairo_translate(cr.get(), -width / 2, -height / 2);
    // Added last, so it acts first and turns points into pixels: the first line's start at (60,
    // 90) lands on pixel (120, 180) of an untilted page.
    cairo_scale(cr.get(), PIXELS_PER_POINT, PIXELS_PER_POINT);
    draw_lines(cr.get(), page, look);
    cr.reset();
    if (look.noise > 0.0 || look.speck_share > 0.0) add_scanner_noise(image.get(), look);
    cairo_surface_flush(image.get());
    return image;
}

template <class DrawPage>
void write_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages, DrawPage draw_page) {
    Surface pdf(cairo_pdf_surface_create(path.c_str(), A4_WIDTH_PT, A4_HEIGHT_PT));
    Context cr(cairo_create(pdf.get()));
    for (const auto& page : pages) {
        draw_page(cr.get(), page);
        cairo_show_page(cr.get());
    }
    cr.reset();
    // Finishing writes out the rest of the file, so the status is read only after it; a destructor
    // could not report the failure.
    cairo_surface_finish(pdf.get());
    if (cairo_surface_status(pdf.get()) != CAIRO_STATUS_SUCCESS) throw std::runtime_error("cairo PDF failed");
}

}  // namespace

void write_typed_png(const std::filesystem::path& path, const TypedPage& page) {
    const Surface image = page_image(page);
    if (cairo_surface_write_to_png(image.get(), path.c_str()) != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error("cairo PNG failed");
}

void write_text_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages) {
    write_pdf(path, pages, [](cairo_t* cr, const TypedPage& page) { draw_lines(cr, page); });
}

void write_image_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages) {
    write_scanned_pdf(path, pages, ScanLook{});
}

void write_scanned_pdf(const std::filesystem::path& path, const std::vector<TypedPage>& pages,
                       const ScanLook& look) {
    write_pdf(path, pages, [&look](cairo_t* cr, const TypedPage& page) {
        const Surface image = page_image(page, look);
        cairo_save(cr);
        // The picture has two pixels for each point, so halving it fits 1190 pixels onto 595
        // points. The save and restore around it matter because all pages share one context:
        // without them the second page would be drawn at a quarter of its size.
        cairo_scale(cr, 1.0 / PIXELS_PER_POINT, 1.0 / PIXELS_PER_POINT);
        cairo_set_source_surface(cr, image.get(), 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    });
}

}  // namespace pelora::test
