/*
 * Chooses between two readings of one PDF: a surname in the embedded text settles the result,
 * otherwise the OCR text supplies it.
 */
#include "driving_school/pdf_identity.h"

namespace pelora {

CandidateIdentity extract_candidate_identity(const std::filesystem::path& path, const StatusCallback& status) {
    const std::string embedded = _read_embedded_text(path);
    const std::string embedded_surname = extract_surname_from_text(embedded);
    const std::string embedded_tax_id = extract_tax_id_from_text(embedded);
    // A missing tax number alone does not start OCR.
    if (!embedded_surname.empty()) return {embedded_surname, embedded_tax_id, "pdf_text"};

    if (status) status("Το PDF δεν έχει αναγνώσιμο κείμενο. Εκτέλεση τοπικού ελληνικού OCR…");
    const std::string recognised = _read_with_windows_ocr(path, OCR_MAX_PAGES, status);
    const std::string recognised_tax_id = extract_tax_id_from_text(recognised);
    // The source reflects only whether OCR gave text, so an embedded tax number can be returned
    // with "none".
    return {extract_surname_from_text(recognised), recognised_tax_id.empty() ? embedded_tax_id : recognised_tax_id,
            recognised.empty() ? "none" : "windows_ocr"};
}

}  // namespace pelora
