#pragma once
// The failures of document generation that the user reads as they stand.
#include <stdexcept>

namespace pelora {

class GeneratedDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* FONT_MISSING_MESSAGE = "Δεν βρέθηκε η γραμματοσειρά Arial των Windows.";
inline constexpr const char* AUTHORIZED_PERSON_COUNT_MESSAGE =
    "Η εξουσιοδότηση πρέπει να περιλαμβάνει από 1 έως 3 εξουσιοδοτούμενους.";
// A single row or line taller than a whole page cannot be laid out without losing text.
inline constexpr const char* ELEMENT_TOO_TALL_MESSAGE =
    "Ένα στοιχείο του εγγράφου δεν χωράει σε μία σελίδα· συντομεύστε τα στοιχεία του.";

inline constexpr const char* NO_FREE_DOCUMENT_NAME_MESSAGE =
    "Δεν βρέθηκε διαθέσιμο όνομα αρχείου για το νέο έγγραφο στον φάκελο των εγγράφων.";

}  // namespace pelora
