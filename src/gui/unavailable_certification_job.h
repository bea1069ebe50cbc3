#pragma once
// The product's certification job factory until the browser flow is part of the
// build: the job ends at once with a Greek message and opens no browser.
#include "automation/certification_job.h"

namespace pelora {

inline constexpr const char* CERTIFICATION_UNAVAILABLE_TEXT =
    "Η ψηφιακή βεβαίωση δεν είναι ακόμη διαθέσιμη σε αυτή την έκδοση της εφαρμογής.";

CertificationJobFactory unavailable_certification_job_factory();

}  // namespace pelora
