#pragma once
// Protection for systems without Windows data protection: AES-256-GCM under a
// random 32-byte key kept in a file that only the user can read.
//
// Key file: exactly 32 bytes, mode 0600, created exclusively (written to a
// temporary file and linked into place, so no reader ever sees half a key).
// It is refused when another user owns it, when group or others may read or
// write it, or when it is not a regular file of 32 bytes.
//
// Blob: one version byte (1), a 12-byte random nonce, the ciphertext and the
// 16-byte tag. The description text is the associated data, so a blob made
// for another purpose does not open.
#include <filesystem>

#include "platform/data_protection/data_protection.h"

namespace pelora {

inline constexpr std::uint8_t KEY_FILE_BLOB_VERSION = 1;
inline constexpr const char* KEY_FILE_NAME = "data_protection.key";

// $XDG_CONFIG_HOME (else ~/.config)/PeloraPdfHelper/data_protection.key.
std::filesystem::path default_protection_key_path();

// A pair bound to the key file at `key_path`. Protect creates the file (and its
// folder, mode 0700) when it does not exist yet; unprotect never creates it.
// The key is read once, on first use, and wiped when the pair's last copy goes.
// Failures: protect "Τα Windows δεν μπόρεσαν να κρυπτογραφήσουν τους κωδικούς.",
// unprotect "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.".
ProtectionPair key_file_protection_pair(const std::filesystem::path& key_path);

}  // namespace pelora
