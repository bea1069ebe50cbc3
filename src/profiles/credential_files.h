#pragma once
// The two protected files that hold profiles outside the database, in the data
// folder: "taxisnet_profiles.dat" (up to 1000 profiles and a default) and
// "credentials.dat" (one user name and password). Each is one protected blob
// of a UTF-8 JSON text. They are only read here, never written, renamed or
// removed (the window sets a damaged one aside, gui/damaged_files.h).
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/data_protection/data_protection.h"
#include "profiles/credential_profile.h"

namespace pelora {

inline constexpr int TAXISNET_PROFILES_VERSION = 3;  // version 2 is read the same way
inline constexpr const char* SAVED_ACCOUNT_LABEL = "Αποθηκευμένος λογαριασμός";
// The two files' messages for content that was unprotected but is not what
// they hold (damaged, unlike a blob of another user, which cannot be told
// from damage by its unprotect failure alone).
inline constexpr const char* CREDENTIALS_DAMAGED =
    "Οι αποθηκευμένοι κωδικοί είναι κατεστραμμένοι ή μη έγκυροι.";
inline constexpr const char* PROFILES_DAMAGED =
    "Τα αποθηκευμένα προφίλ Taxisnet είναι κατεστραμμένα ή μη έγκυρα.";

struct StoredCredentials {
    std::string username;
    SecretString password;
    bool operator==(const StoredCredentials&) const = default;
};

// The content of a single-credential blob: user name and password as stored,
// untrimmed. Throws CredentialStoreError: the pair's unprotect message, or
// "Οι αποθηκευμένοι κωδικοί είναι κατεστραμμένοι ή μη έγκυροι.".
StoredCredentials read_credentials(std::span<const std::uint8_t> blob, const ProtectionPair& protection);

// The content of a profiles blob: validated profiles in stored order and the
// default when it names one of them. Throws CredentialStoreError: the pair's
// unprotect message, or "Τα αποθηκευμένα προφίλ Taxisnet είναι κατεστραμμένα ή μη έγκυρα.".
LoadedProfiles read_credential_profiles(std::span<const std::uint8_t> blob, const ProtectionPair& protection);

// CREDENTIALS_PATH() read through the pair; nothing when it is not a file.
std::optional<StoredCredentials> load_credentials(const ProtectionPair& protection = default_protection_pair());

// TAXISNET_PROFILES_PATH() read through the pair. Without that file, the
// single-credential file becomes one new profile labelled
// "Αποθηκευμένος λογαριασμός" that is also the default; without either, no
// profiles and no default.
LoadedProfiles load_credential_profiles(const ProtectionPair& protection = default_protection_pair());

}  // namespace pelora
