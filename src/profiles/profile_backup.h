#pragma once
// Password-protected backup files (".tqprofilebackup") that carry profiles
// between computers and users: scrypt derives a key from the password and
// AES-256-GCM encrypts and authenticates the content.
//
// File: one compact ASCII JSON object, keys in this order: "format", "version",
// "encryption", "kdf" {"name","n","r","p"}, "salt", "nonce", "ciphertext"
// (standard Base64 with padding; the ciphertext ends with the 16-byte tag).
// Content: compact UTF-8 JSON {"format","version","created_at","data"}.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "profiles/credential_profile.h"

namespace pelora {

inline constexpr const char* BACKUP_FORMAT = "harnelo-taxisnet-profiles";
inline constexpr int BACKUP_VERSION = 1;
inline constexpr const char* BACKUP_ENCRYPTION = "AES-256-GCM";
inline constexpr const char* BACKUP_EXTENSION = ".tqprofilebackup";
inline constexpr std::size_t BACKUP_MAX_BYTES = 268435456;  // 256 MiB
inline constexpr std::size_t MIN_BACKUP_PASSWORD_LENGTH = 12;
inline constexpr std::size_t MAX_BACKUP_PASSWORD_LENGTH = 1024;
inline constexpr std::uint64_t SCRYPT_N = 32768;
inline constexpr std::uint64_t SCRYPT_R = 8;
inline constexpr std::uint64_t SCRYPT_P = 1;
inline constexpr std::size_t SALT_BYTES = 16;
inline constexpr std::size_t NONCE_BYTES = 12;
inline constexpr std::size_t KEY_BYTES = 32;
inline constexpr int PROFILE_BACKUP_DATA_VERSION = 1;

// Associated data of every backup encryption. Not stored in the file: a file
// made under other associated data fails like a wrong password. Every build
// must keep these exact 46 bytes, or it cannot read older backups.
inline constexpr std::string_view BACKUP_AAD = "harnelo-taxisnet-profiles:backup:aes-256-gcm:1";
static_assert(BACKUP_AAD.size() == 46);

// The whole backup file for a backup data object. Throws
// ProfileBackupPasswordError for a password shorter than 12 or longer than
// 1024 characters, ProfileBackupFormatError when the payload is not an object
// (or holds text that is not UTF-8) or the file would pass 256 MiB.
std::vector<std::uint8_t> create_encrypted_profile_backup(const nlohmann::ordered_json& payload,
                                                          std::string_view password);

// The backup data object of a whole backup file. Throws
// ProfileBackupPasswordError for a refused or wrong password (a changed file
// cannot be told from a wrong password), ProfileBackupFormatError otherwise.
nlohmann::ordered_json read_encrypted_profile_backup(std::span<const std::uint8_t> raw_backup,
                                                     std::string_view password);

// The "data" object of decrypted content; ProfileBackupFormatError when the
// content is not UTF-8 JSON or not a content object of this format.
nlohmann::ordered_json parse_backup_content(std::span<const std::uint8_t> content);

// Receives a backup file piece by piece, in order.
using BackupSink = std::function<void(std::string_view piece)>;

// The backup file of the profiles, as credential_profiles_to_backup_data and
// create_encrypted_profile_backup make it together (the same form, byte for
// byte), with each profile serialized straight into the encryption and the
// file handed to the sink in pieces: memory follows one profile, not the whole
// data object and file. The errors of those two; the password is checked first.
void write_encrypted_profile_backup(const std::vector<CredentialProfile>& profiles,
                                    const std::optional<std::string>& default_profile_id,
                                    std::string_view password, std::size_t max_profiles,
                                    const BackupSink& sink);

// What read_encrypted_profile_backup and credential_profiles_from_backup_data
// give together, read in one pass: the content is decrypted piece by piece and
// turned into profiles one at a time, without a document tree of the whole.
// The same errors in the same order; nothing of the content is returned unless
// the authentication tag checks out. The ciphertext is decoded from the
// file's own bytes, without a copy of its text.
// `checkpoint` is called between the profiles read (and every few thousand
// parser events within one): an exception it throws ends the read, which
// then returns nothing and wipes what it had read.
using BackupReadCheckpoint = std::function<void()>;
LoadedProfiles read_profiles_from_encrypted_backup(std::vector<std::uint8_t>&& raw_backup,
                                                   std::string_view password,
                                                   std::size_t max_profiles = MAX_CREDENTIAL_PROFILES,
                                                   const BackupReadCheckpoint& checkpoint = {});

// Validated profiles as a backup data object. Throws InvalidValueError for an
// invalid profile, CredentialStoreError for a repeated id or more than
// `max_profiles` profiles. A default naming none of them becomes null.
nlohmann::ordered_json credential_profiles_to_backup_data(
    const std::vector<CredentialProfile>& profiles, const std::optional<std::string>& default_profile_id,
    std::size_t max_profiles = MAX_CREDENTIAL_PROFILES);

// Validated profiles of a backup data object, in stored order, and a default
// (the first profile's id when the stored one names none of them). Throws
// ProfileBackupFormatError with a Greek message for unusable data.
LoadedProfiles credential_profiles_from_backup_data(const nlohmann::ordered_json& data,
                                                    std::size_t max_profiles = MAX_CREDENTIAL_PROFILES);

}  // namespace pelora
