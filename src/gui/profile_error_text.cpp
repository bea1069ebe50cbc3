/*
 * Turns exceptions into text for the user by their type. The exception_ptr overload rethrows to
 * recover the type and hands over to the reference overload, which start_failure_text also uses
 * for the second half of its message.
 */
#include "gui/profile_error_text.h"

#include "app/errors.h"

namespace pelora {

namespace {
constexpr const char* UNEXPECTED_TEXT = "Παρουσιάστηκε απρόβλεπτο σφάλμα στα αποθηκευμένα προφίλ.";
constexpr const char* INVALID_PROFILE_TEXT = "Ένα προφίλ δεν είναι έγκυρο και δεν αποθηκεύτηκε.";
}  // namespace

std::string profile_error_text(const std::exception& failure) {
    if (dynamic_cast<const LargeProfileDatabaseError*>(&failure) != nullptr ||
        dynamic_cast<const CredentialStoreError*>(&failure) != nullptr ||
        dynamic_cast<const ProfileBackupError*>(&failure) != nullptr) {
        // Only these three types show their own message; the chain tests the dynamic type, so
        // classes derived from them are included.
        return failure.what();
    }
    if (dynamic_cast<const InvalidValueError*>(&failure) != nullptr) return INVALID_PROFILE_TEXT;
    return UNEXPECTED_TEXT;
}

std::string start_failure_text(const std::exception& failure) {
    return "Η εφαρμογή δεν μπορεί να ξεκινήσει, γιατί η κρυπτογραφημένη βάση προφίλ δεν άνοιξε.\n\n" +
           profile_error_text(failure);
}

std::string profile_error_text(const std::exception_ptr& failure) {
    try {
        // A null pointer is not rethrown, which would be undefined, and falls through to the fixed
        // text, as does anything thrown that is not a std::exception.
        if (failure) std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return profile_error_text(error);
    } catch (...) {
    }
    return UNEXPECTED_TEXT;
}

}  // namespace pelora
