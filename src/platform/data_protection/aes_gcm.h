#pragma once
// AES-256-GCM on OpenSSL, shared by the key-file protection and the backup files.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace pelora {

inline constexpr std::size_t AES_GCM_KEY_BYTES = 32;
inline constexpr std::size_t AES_GCM_NONCE_BYTES = 12;
inline constexpr std::size_t AES_GCM_TAG_BYTES = 16;

// The ciphertext followed by the 16-byte tag. Throws std::runtime_error when
// OpenSSL fails (it does not for valid sizes).
std::vector<std::uint8_t> aes_256_gcm_encrypt(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> nonce,
                                              std::span<const std::uint8_t> associated_data,
                                              std::span<const std::uint8_t> plaintext);

// The plaintext, or nothing when the tag does not authenticate the input
// (wrong key, nonce or associated data, or changed bytes) or it is shorter
// than a tag.
std::optional<std::vector<std::uint8_t>> aes_256_gcm_decrypt(std::span<const std::uint8_t> key,
                                                             std::span<const std::uint8_t> nonce,
                                                             std::span<const std::uint8_t> associated_data,
                                                             std::span<const std::uint8_t> ciphertext_and_tag);

// `count` bytes from the operating system's secure random source (RAND_bytes).
std::vector<std::uint8_t> secure_random_bytes(std::size_t count);

}  // namespace pelora
