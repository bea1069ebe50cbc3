#pragma once
// The protection pair: every secret the program keeps on disk (stored profiles,
// the database's payloads and search key) goes through one of these, never
// through the operating system directly, so callers and tests can choose it.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace pelora {

using Bytes = std::vector<std::uint8_t>;

// Bytes in, bytes out; both operations fail with CredentialStoreError.
// The operations keep no state of their own beyond what they were built with
// and may be called from any thread.
struct ProtectionPair {
    std::function<Bytes(std::span<const std::uint8_t>)> protect;
    std::function<Bytes(std::span<const std::uint8_t>)> unprotect;
};

inline constexpr const char* PROTECTION_DESCRIPTION = "PeloraPdfHelper Taxisnet credentials";

// Windows data protection for the current Windows user (DPAPI). Elsewhere both
// fail with "Η ασφαλής αποθήκευση υποστηρίζεται μόνο σε Windows.".
Bytes _protect_for_current_windows_user(std::span<const std::uint8_t> data);
Bytes _unprotect_for_current_windows_user(std::span<const std::uint8_t> data);

// The pair of this system: DPAPI on Windows, the user's key file elsewhere
// (see key_file_protection.h).
ProtectionPair default_protection_pair();

}  // namespace pelora
