/*
 * Keeps one fixed list of practice candidates, built on first use and handed out by reference;
 * entry 2 must stay the sample candidate, since the first two share a surname.
 */
#include "practice/practice_candidates.h"

namespace pelora::practice {

const std::vector<PracticeCandidate>& practice_candidates() {
    static const std::vector<PracticeCandidate> candidates = {
        {"1001", "Παπαδόπουλος", "Γεώργιος", "123456789"}, {"1002", "Παπαδόπουλος", "Νικόλαος", "987654321"},
        {"1003", "Κωνσταντίνου", "Μαρία", "111222333"},    {"1004", "Μαυρομάτη Ζήση", "Ελένη", "444555666"},
        {"1005", "Αντωνίου", "Δημήτριος", "555666777"},
    };
    return candidates;
}

const PracticeCandidate& sample_candidate() { return practice_candidates()[2]; }

}  // namespace pelora::practice
