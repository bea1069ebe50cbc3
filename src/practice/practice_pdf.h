#pragma once
// Small one-page PDFs that the local services hand out: the certified copy when
// no document was sent, and the fee's agency copy.
#include <string>
#include <vector>

namespace pelora::practice {

// A valid A4 PDF whose one page shows `lines` (printable ASCII; other bytes
// become '?') in Helvetica, top down.
std::string practice_pdf(const std::vector<std::string>& lines);

}  // namespace pelora::practice
