#pragma once
// The candidate's surname and tax number (ΑΦΜ) read from a PDF: from its
// embedded text first and, when that names no surname, by OCR of its pages.
// Stateless; called on a worker thread. Reading a PDF with QtPdf needs a
// QCoreApplication (or QGuiApplication) object somewhere in the process.
#include <filesystem>
#include <string>
#include <string_view>

#include "app/text.h"  // _without_accents
#include "app/worker_callbacks.h"

namespace pelora {

struct CandidateIdentity {
    std::string surname;        // without accents, in the document's letter case; empty when none
    std::string tax_id;         // exactly nine digits, or empty
    std::string source = "none";  // "pdf_text", "windows_ocr" or "none"

    bool operator==(const CandidateIdentity&) const = default;
};

// At most this many pages are recognised by OCR.
inline constexpr int OCR_MAX_PAGES = 6;
// Pages are rendered for OCR at twice their size in points: 144 pixels per inch.
inline constexpr double OCR_RENDER_SCALE = 2.0;

// Never throws for a file that cannot be read (source "none"); only a failure to
// render a page or write its image passes to the caller.
CandidateIdentity extract_candidate_identity(const std::filesystem::path& path,
                                             const StatusCallback& status = {});

// The text rules, applied to the accent-free text without regard to letter case.
std::string extract_surname_from_text(std::string_view text);
std::string extract_tax_id_from_text(std::string_view text);
std::string _clean_field_value(std::string_view value);

// Page texts in page order joined by an empty line, line breaks as "\n";
// empty text on any failure.
std::string _read_embedded_text(const std::filesystem::path& path);

// OCR of up to max_pages pages, stopping after the first page that names a
// surname; the page texts joined with "\n\n". Empty when the PDF cannot be
// opened; the pages read so far when recognition fails. Throws when a page
// cannot be rendered or its image written.
std::string _read_with_windows_ocr(const std::filesystem::path& path, int max_pages = OCR_MAX_PAGES,
                                   const StatusCallback& status = {});

// The Greek text recognised in an image file; empty when no Greek OCR engine is
// available. Throws ocr::OcrError when recognition fails.
std::string _recognize_image(const std::filesystem::path& image_path);

}  // namespace pelora
