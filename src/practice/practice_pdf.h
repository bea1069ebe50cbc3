#pragma once
// The PDFs of practice mode. Every one carries the practice stamp, so a
// practice certificate or fee can never pass for a real one: the pages the
// local services write (the fee's agency copy, a certified copy when nothing
// was sent), the sample attendance certificate, and the "certified" copy of
// whatever document the person sent, stamped on every page.
#include <string>
#include <vector>

#include "practice/practice_candidates.h"

namespace pelora::practice {

inline constexpr const char* PRACTICE_STAMP = "ΕΞΑΣΚΗΣΗ — ΧΩΡΙΣ ΙΣΧΥ";

// A stamped one-page A4 PDF that shows `lines` (UTF-8, Greek included) top down.
// Throws std::runtime_error when the document fonts are missing or cairo fails.
std::string practice_pdf(const std::vector<std::string>& lines);

// A one-page certificate of attendance of theory lessons for `candidate`, with
// the surname and the tax number as text, stamped.
std::string sample_attendance_certificate(const PracticeCandidate& candidate);

// `pdf` with the stamp laid over every page, its own text kept. Throws
// std::runtime_error when `pdf` cannot be read as a PDF or has no page.
std::string stamp_practice_pdf(const std::string& pdf);

}  // namespace pelora::practice
