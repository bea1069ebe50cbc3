#pragma once
// AES-256-GCM on OpenSSL, shared by the key-file protection and the backup files.
#include <array>
#include <cstdint>
#include <memory>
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
std::optional<std::vector<std::uint8_t>> aes_256_gcm_decrypt(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> ciphertext_and_tag);

// AES-256-GCM over input that arrives in pieces (a backup of many profiles):
// the same bytes as the one-call functions above, without the whole input or
// output in memory at once. Plaintext that decryption hands out is not yet
// authenticated: nothing may be kept from it unless finish_decryption agrees.
class AesGcmStream {
public:
    enum class Direction { encrypt, decrypt };
    // Throws std::runtime_error when OpenSSL fails, std::invalid_argument for wrong sizes.
    AesGcmStream(Direction direction, std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                 std::span<const std::uint8_t> associated_data);
    ~AesGcmStream();
    AesGcmStream(const AesGcmStream&) = delete;
    AesGcmStream& operator=(const AesGcmStream&) = delete;

    // Writes input.size() bytes to `output`.
    void update(std::span<const std::uint8_t> input, std::uint8_t* output);
    // The tag of everything encrypted.
    std::array<std::uint8_t, AES_GCM_TAG_BYTES> finish_encryption();
    // Whether the tag authenticates everything decrypted.
    bool finish_decryption(std::span<const std::uint8_t> tag);

private:
    struct Context;
    std::unique_ptr<Context> context_;
    Direction direction_;
};

// `count` bytes from the operating system's secure random source (RAND_bytes).
std::vector<std::uint8_t> secure_random_bytes(std::size_t count);

}  // namespace pelora
