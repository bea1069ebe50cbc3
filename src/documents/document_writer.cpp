#include "documents/document_writer.h"

#include <cairo-pdf.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <random>
#include <stdexcept>

#include "app/file_fault.h"
#include "app/file_io.h"
#include "app/path_text.h"
#include "documents/document_error.h"
#include "documents/page_flow.h"

namespace pelora {

namespace {

cairo_status_t append_to_string(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Generated documents, like certified PDFs, never replace one another: a name in
// use gets " (1)", " (2)" ... before the extension.
constexpr int MAX_DOCUMENT_NAME_INDEX = 9999;

std::string random_suffix() {
    std::random_device source;
    char text[17];
    std::snprintf(text, sizeof text, "%08x%08x", source(), source());
    return text;
}

void check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("PDF writing failed: ") + cairo_status_to_string(status));
}

std::string render_pdf(const DocumentInfo& info, Story story) {
    const PageGeometry geometry;
    std::string bytes;
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
        cairo_pdf_surface_create_for_stream(append_to_string, &bytes, geometry.page_width,
                                            geometry.page_height),
        cairo_surface_destroy);
    check(cairo_surface_status(surface.get()));
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, info.title.c_str());
    if (!info.author.empty())
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, info.author.c_str());
    cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, info.creator.c_str());
    {
        std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr(cairo_create(surface.get()), cairo_destroy);
        lay_out_pages(cr.get(), std::move(story), geometry);
        check(cairo_status(cr.get()));
    }
    cairo_surface_finish(surface.get());
    check(cairo_surface_status(surface.get()));
    return bytes;
}

// Writes the finished bytes under a name of their own first, then moves
// them to the first free numbered name of `output_path`; nothing is left
// behind on failure.
std::filesystem::path write_new_document(const std::filesystem::path& output_path, const std::string& bytes) {
    if (output_path.has_parent_path()) std::filesystem::create_directories(output_path.parent_path());
    // A name of its own for the unfinished file, so two documents written at
    // once never share one.
    std::filesystem::path temporary;
    for (int attempt = 0;; ++attempt) {
        temporary = output_path;
        temporary += "." + random_suffix() + ".part";
        try {
            write_new_file(temporary, bytes);
            break;
        } catch (const std::filesystem::filesystem_error& failure) {
            if (failure.code() != std::errc::file_exists || attempt == 9) throw;
        }
    }
    try {
        if (const auto published = rename_to_free_name(temporary, output_path, MAX_DOCUMENT_NAME_INDEX))
            return *published;
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw GeneratedDocumentError(NO_FREE_DOCUMENT_NAME_MESSAGE);
}

}  // namespace

std::filesystem::path write_pdf_document(const std::filesystem::path& output_path, const DocumentInfo& info,
                                         Story story) {
    const std::string bytes = render_pdf(info, std::move(story));
    try {
        return write_new_document(output_path, bytes);
    } catch (const std::filesystem::filesystem_error& failure) {
        // Told as every writer tells a failing disk, naming the document's
        // name (never the unfinished file's); the system's code stays nested.
        const auto fault = describe_file_fault(failure, output_path);
        std::throw_with_nested(GeneratedDocumentError(fault ? fault->message
                                                            : "Το αρχείο «" + path_to_utf8(output_path) +
                                                                  "» δεν μπόρεσε να αποθηκευτεί."));
    }
}

}  // namespace pelora
