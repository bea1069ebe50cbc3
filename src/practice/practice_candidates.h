#pragma once
// The candidates of the practice portal.
#include <string>
#include <vector>

namespace pelora::practice {

struct PracticeCandidate {
    std::string id;
    std::string surname;
    std::string first_name;
    std::string tax_id;
};

const std::vector<PracticeCandidate>& practice_candidates();

// The candidate of the sample attendance certificate: the only one of her
// surname, so the portal search finds her at once.
const PracticeCandidate& sample_candidate();

}  // namespace pelora::practice
