#include "practice/practice_pdf.h"

#include <cairo-pdf.h>

#include <memory>
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <stdexcept>

#include "documents/document_fonts.h"

namespace pelora::practice {
namespace {

constexpr double A4_WIDTH = 595.0;
constexpr double A4_HEIGHT = 842.0;
constexpr double MARGIN = 72.0;

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("practice PDF: ") + cairo_status_to_string(status));
}

const FontFace& face(const char* name) {
    FontRegistry& registry = document_font_registry();
    registry._register_fonts();
    return registry.face(name);
}

void show_line(cairo_t* cr, const char* font, double size, double x, double y, const std::string& text) {
    cairo_set_scaled_font(cr, face(font).scaled_font(size));
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
}

// The stamp: a framed red line across the page with its baseline at `y` points
// from the top, see-through so that what lies below stays legible. The pages
// made here carry it large in the middle; the one laid over a sent document
// sits smaller in the top margin, above the document's own text, so that it
// reads as a line of its own and the certified copy of a practice page shows
// both stamps apart.
void draw_stamp(cairo_t* cr, double y = A4_HEIGHT / 2.0, double size = 30.0) {
    const double width = face(FONT_BOLD).text_width(PRACTICE_STAMP, size);
    const double x = (A4_WIDTH - width) / 2.0;
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0.78, 0.1, 0.1, 0.55);
    cairo_set_line_width(cr, 3.0);
    cairo_rectangle(cr, x - size / 2.0, y - size, width + size, size * 1.5);
    cairo_stroke(cr);
    show_line(cr, FONT_BOLD, size, x, y, PRACTICE_STAMP);
    cairo_restore(cr);
}

// One A4 page drawn by `draw`, as a PDF.
template <typename Draw>
std::string one_page(const char* title, Draw draw) {
    std::string bytes;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append_to_string, &bytes, A4_WIDTH, A4_HEIGHT),
        cairo_surface_destroy);
    check(cairo_surface_status(surface.get()));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title);
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        cairo_set_source_rgb(cr.get(), 0, 0, 0);
        draw(cr.get());
        check(cairo_status(cr.get()));
    }
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
    return bytes;
}

std::string stamp_page() {
    return one_page(PRACTICE_STAMP, [](cairo_t* cr) { draw_stamp(cr, 36.0, 18.0); });
}

}  // namespace

std::string practice_pdf(const std::vector<std::string>& lines) {
    return one_page(PRACTICE_STAMP, [&](cairo_t* cr) {
        double y = MARGIN;
        for (const std::string& line : lines) {
            show_line(cr, FONT_REGULAR, 14.0, MARGIN, y, line);
            y += 22.0;
        }
        draw_stamp(cr);
    });
}

std::string sample_attendance_certificate(const PracticeCandidate& candidate) {
    return one_page("Βεβαίωση παρακολούθησης (δείγμα εξάσκησης)", [&](cairo_t* cr) {
        show_line(cr, FONT_BOLD, 15.0, MARGIN, MARGIN, "ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ ΘΕΩΡΗΤΙΚΩΝ ΜΑΘΗΜΑΤΩΝ Κ.Ο.Κ.");
        show_line(cr, FONT_REGULAR, 12.0, MARGIN, MARGIN + 24.0, "Σχολή Οδηγών Εξάσκησης, Λάρισα");
        // The surname and the first name share a line, as the forms of the schools have them.
        show_line(cr, FONT_REGULAR, 12.0, MARGIN, MARGIN + 72.0,
                  "Επώνυμο: " + candidate.surname + "      Όνομα: " + candidate.first_name);
        show_line(cr, FONT_REGULAR, 12.0, MARGIN, MARGIN + 94.0, "Α.Φ.Μ.: " + candidate.tax_id);
        show_line(cr, FONT_REGULAR, 12.0, MARGIN, MARGIN + 142.0,
                  "Βεβαιώνεται ότι παρακολούθησε το σύνολο των μαθημάτων θεωρίας.");
        show_line(cr, FONT_REGULAR, 10.0, MARGIN, A4_HEIGHT - MARGIN,
                  "Δείγμα για την εξάσκηση στο πρόγραμμα: δεν είναι πραγματική βεβαίωση.");
        draw_stamp(cr);
    });
}

std::string stamp_practice_pdf(const std::string& pdf) {
    try {
        QPDF document;
        document.setSuppressWarnings(true);
        document.processMemoryFile("document", pdf.data(), pdf.size());
        const std::string stamp_bytes = stamp_page();
        QPDF stamp;
        stamp.processMemoryFile("stamp", stamp_bytes.data(), stamp_bytes.size());
        QPDFObjectHandle form = document.copyForeignObject(
            QPDFPageDocumentHelper(stamp).getAllPages().at(0).getFormXObjectForPage());

        QPDFPageDocumentHelper pages(document);
        // A document without a page would come back without the stamp.
        if (pages.getAllPages().empty()) throw std::runtime_error("the document has no page");
        pages.pushInheritedAttributesToPage();
        for (QPDFPageObjectHelper& page : pages.getAllPages()) {
            QPDFObjectHandle resources = page.getAttribute("/Resources", true);
            if (!resources.isDictionary()) {
                resources = QPDFObjectHandle::newDictionary();
                page.getObjectHandle().replaceKey("/Resources", resources);
            }
            if (!resources.getKey("/XObject").isDictionary())
                resources.replaceKey("/XObject", QPDFObjectHandle::newDictionary());
            int suffix = 0;
            const std::string name = resources.getUniqueResourceName("/PracticeStamp", suffix);
            resources.getKey("/XObject").replaceKey(name, form);
            const std::string placement =
                page.placeFormXObject(form, name, page.getTrimBox().getArrayAsRectangle(), true, true, true);
            // The page's own drawing is closed in its own graphics state, so
            // whatever state it leaves cannot move or hide the stamp.
            page.addPageContents(QPDFObjectHandle::newStream(&document, "q\n"), true);
            page.addPageContents(QPDFObjectHandle::newStream(&document, "\nQ\nq\n" + placement + "\nQ\n"),
                                 false);
        }
        QPDFWriter writer(document);
        writer.setOutputMemory();
        writer.write();
        const std::shared_ptr<Buffer> buffer = writer.getBufferSharedPointer();
        return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
    } catch (const std::exception& failure) {
        throw std::runtime_error(std::string("the document cannot be stamped: ") + failure.what());
    }
}

}  // namespace pelora::practice
