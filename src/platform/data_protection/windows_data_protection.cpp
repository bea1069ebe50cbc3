// Windows data protection (DPAPI) for the current Windows user.
#include <cstring>
#include <system_error>

#include "app/errors.h"
#include "platform/data_protection/data_protection.h"
#include "platform/secure_memory.h"

#ifdef _WIN32
#include <windows.h>
#include <wincrypt.h>
#include <dpapi.h>
#endif

namespace pelora {

#ifdef _WIN32

namespace {

constexpr const wchar_t* WIDE_PROTECTION_DESCRIPTION = L"PeloraPdfHelper Taxisnet credentials";

// One call of CryptProtectData or CryptUnprotectData with the working copy of
// the input wiped and the output released however the call ends.
template <class Call>
Bytes run_dpapi(std::span<const std::uint8_t> data, const char* failure, Call call) {
    Bytes working(data.begin(), data.end());
    DATA_BLOB input{static_cast<DWORD>(working.size()), working.data()};
    DATA_BLOB output{0, nullptr};
    const BOOL ok = call(&input, &output);
    const DWORD error = ok ? 0 : ::GetLastError();
    Bytes result;
    if (ok) result.assign(output.pbData, output.pbData + output.cbData);
    secure_wipe(working);
    if (output.pbData != nullptr) {
        // The plaintext of an unprotect (or a copy of a secret) must not stay in freed memory.
        secure_wipe(output.pbData, output.cbData);
        ::LocalFree(output.pbData);
    }
    if (!ok) {
        try {
            throw std::system_error(static_cast<int>(error), std::system_category());
        } catch (...) {
            std::throw_with_nested(CredentialStoreError(failure));
        }
    }
    return result;
}

}  // namespace

Bytes _protect_for_current_windows_user(std::span<const std::uint8_t> data) {
    return run_dpapi(data, "Τα Windows δεν μπόρεσαν να κρυπτογραφήσουν τους κωδικούς.",
                     [](DATA_BLOB* input, DATA_BLOB* output) {
                         return ::CryptProtectData(input, WIDE_PROTECTION_DESCRIPTION, nullptr, nullptr, nullptr,
                                                   CRYPTPROTECT_UI_FORBIDDEN, output);
                     });
}

Bytes _unprotect_for_current_windows_user(std::span<const std::uint8_t> data) {
    return run_dpapi(data, "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.",
                     [](DATA_BLOB* input, DATA_BLOB* output) {
                         return ::CryptUnprotectData(input, nullptr, nullptr, nullptr, nullptr,
                                                     CRYPTPROTECT_UI_FORBIDDEN, output);
                     });
}

#else

namespace {
constexpr const char* WINDOWS_ONLY = "Η ασφαλής αποθήκευση υποστηρίζεται μόνο σε Windows.";
}

Bytes _protect_for_current_windows_user(std::span<const std::uint8_t>) { throw CredentialStoreError(WINDOWS_ONLY); }

Bytes _unprotect_for_current_windows_user(std::span<const std::uint8_t>) {
    throw CredentialStoreError(WINDOWS_ONLY);
}

#endif

}  // namespace pelora
