/*
 * Encrypts and decrypts with AES-256-GCM through OpenSSL's EVP calls, in one call or piece by
 * piece, and draws random bytes. Both ways keep one order: check sizes, set key and nonce, feed
 * the associated data, feed the data, then produce or compare the tag. The one-call functions keep
 * the tag behind the ciphertext, while the stream passes it separately and expects its updates
 * before a single finish. Callers supply the nonce and must not use one twice under the same key.
 */
#include "platform/data_protection/aes_gcm.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <stdexcept>

#include "platform/secure_memory.h"

namespace pelora {
namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter travels with the pointer, so the context is freed on every way out, exceptions
// included.
CipherContext new_context() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) throw std::runtime_error("EVP_CIPHER_CTX_new failed");
    return context;
}

// OpenSSL receives key and nonce as bare pointers, so a shorter span would be read past its end.
// It takes lengths as int, so sizes above INT_MAX are refused before the callers' casts.
void check_sizes(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
                 std::size_t associated_size, std::size_t data_size) {
    if (key.size() != AES_GCM_KEY_BYTES || nonce.size() != AES_GCM_NONCE_BYTES)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key and a 12-byte nonce");
    if (associated_size > INT_MAX || data_size > INT_MAX)
        throw std::invalid_argument("AES-256-GCM input too large");
}

}  // namespace

std::vector<std::uint8_t> aes_256_gcm_encrypt(std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> nonce,
                                              std::span<const std::uint8_t> associated_data,
                                              std::span<const std::uint8_t> plaintext) {
    check_sizes(key, nonce, associated_data.size(), plaintext.size());
    auto context = new_context();
    // Room for the tag behind the ciphertext: 100 bytes of plaintext give 116 bytes, with the tag
    // at offset 100.
    std::vector<std::uint8_t> output(plaintext.size() + AES_GCM_TAG_BYTES);
    int written = 0;
    int final_written = 0;
    // The chain stops at the first failing step, and its order matters. A null output pointer
    // marks bytes as associated data, authenticated but not encrypted, and these must precede the
    // plaintext. The tag can be fetched only after the final call has computed it.
    const bool ok =
        EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        (associated_data.empty() ||
         EVP_EncryptUpdate(context.get(), nullptr, &written, associated_data.data(),
                           static_cast<int>(associated_data.size())) == 1) &&
        EVP_EncryptUpdate(context.get(), output.data(), &written, plaintext.data(),
                          static_cast<int>(plaintext.size())) == 1 &&
        EVP_EncryptFinal_ex(context.get(), output.data() + written, &final_written) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(AES_GCM_TAG_BYTES),
                            output.data() + plaintext.size()) == 1;
    if (!ok) throw std::runtime_error("AES-256-GCM encryption failed");
    return output;
}

std::optional<std::vector<std::uint8_t>> aes_256_gcm_decrypt(
    std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
    std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> ciphertext_and_tag) {
    // Too short an input gives nothing, whereas a wrong key or nonce size throws. The test also
    // keeps the subtraction below from wrapping round.
    if (ciphertext_and_tag.size() < AES_GCM_TAG_BYTES) return std::nullopt;
    check_sizes(key, nonce, associated_data.size(), ciphertext_and_tag.size());
    const std::size_t ciphertext_size = ciphertext_and_tag.size() - AES_GCM_TAG_BYTES;
    // OpenSSL takes the expected tag through a non-const pointer.
    std::uint8_t tag[AES_GCM_TAG_BYTES];
    std::copy(ciphertext_and_tag.begin() + static_cast<std::ptrdiff_t>(ciphertext_size),
              ciphertext_and_tag.end(), tag);
    auto context = new_context();
    std::vector<std::uint8_t> plaintext(ciphertext_size);
    int written = 0;
    int final_written = 0;
    // The expected tag must be set before the final call, because that call does the comparison. A
    // mismatch and any other OpenSSL failure end alike, in an empty result.
    const bool ok =
        EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce.data()) == 1 &&
        (associated_data.empty() ||
         EVP_DecryptUpdate(context.get(), nullptr, &written, associated_data.data(),
                           static_cast<int>(associated_data.size())) == 1) &&
        EVP_DecryptUpdate(context.get(), plaintext.data(), &written, ciphertext_and_tag.data(),
                          static_cast<int>(ciphertext_size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(AES_GCM_TAG_BYTES), tag) ==
            1 &&
        EVP_DecryptFinal_ex(context.get(), plaintext.data() + written, &final_written) == 1;
    if (!ok) {
        // Unauthenticated plaintext never leaves this function.
        secure_wipe(plaintext);
        return std::nullopt;
    }
    return plaintext;
}

// Defined here so that the header needs no OpenSSL types.
struct AesGcmStream::Context {
    CipherContext cipher = new_context();
};

// The length of the data is not known yet, so 0 is checked in its place and update() keeps its
// pieces within int range. The direction is fixed here for the cipher, which lets update() serve
// both ways with the same call.
AesGcmStream::AesGcmStream(Direction direction, std::span<const std::uint8_t> key,
                           std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> associated_data)
    : context_(std::make_unique<Context>()), direction_(direction) {
    check_sizes(key, nonce, associated_data.size(), 0);
    EVP_CIPHER_CTX* cipher = context_->cipher.get();
    const bool encrypt = direction == Direction::encrypt;
    int written = 0;
    const bool ok =
        EVP_CipherInit_ex(cipher, EVP_aes_256_gcm(), nullptr, key.data(), nonce.data(), encrypt ? 1 : 0) ==
            1 &&
        (associated_data.empty() || EVP_CipherUpdate(cipher, nullptr, &written, associated_data.data(),
                                                     static_cast<int>(associated_data.size())) == 1);
    if (!ok) throw std::runtime_error("AES-256-GCM set-up failed");
}

// Must stand where Context is complete, since the unique_ptr deletes it.
AesGcmStream::~AesGcmStream() = default;

void AesGcmStream::update(std::span<const std::uint8_t> input, std::uint8_t* output) {
    // GCM is a stream mode: every input byte gives one output byte at once.
    while (!input.empty()) {
        // A piece of 2^30 bytes fits OpenSSL's int length: 3 GiB of input goes through in three
        // rounds. The output needs room for the whole input.
        const std::size_t piece = std::min<std::size_t>(input.size(), 1u << 30);
        int written = 0;
        // A short count is treated as a failure too, since the output position advances by the
        // full piece.
        if (EVP_CipherUpdate(context_->cipher.get(), output, &written, input.data(),
                             static_cast<int>(piece)) != 1 ||
            static_cast<std::size_t>(written) != piece)
            throw std::runtime_error("AES-256-GCM failed");
        input = input.subspan(piece);
        output += piece;
    }
}

// Call once, after the last update. The direction is tested first, so a decrypting stream throws
// before OpenSSL is asked for a tag.
std::array<std::uint8_t, AES_GCM_TAG_BYTES> AesGcmStream::finish_encryption() {
    std::array<std::uint8_t, AES_GCM_TAG_BYTES> tag{};
    std::uint8_t none[AES_GCM_TAG_BYTES];  // GCM writes nothing at the end
    int written = 0;
    if (direction_ != Direction::encrypt ||
        EVP_EncryptFinal_ex(context_->cipher.get(), none, &written) != 1 ||
        EVP_CIPHER_CTX_ctrl(context_->cipher.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                            tag.data()) != 1)
        throw std::runtime_error("AES-256-GCM encryption failed");
    return tag;
}

// Call once, after the last update. A wrong direction or tag length gives false, like a tag that
// does not match; no case here throws.
bool AesGcmStream::finish_decryption(std::span<const std::uint8_t> tag) {
    if (direction_ != Direction::decrypt || tag.size() != AES_GCM_TAG_BYTES) return false;
    std::uint8_t expected[AES_GCM_TAG_BYTES];
    std::copy(tag.begin(), tag.end(), expected);
    std::uint8_t none[AES_GCM_TAG_BYTES];  // GCM writes nothing at the end
    int written = 0;
    return EVP_CIPHER_CTX_ctrl(context_->cipher.get(), EVP_CTRL_GCM_SET_TAG,
                               static_cast<int>(AES_GCM_TAG_BYTES), expected) == 1 &&
           EVP_DecryptFinal_ex(context_->cipher.get(), none, &written) == 1;
}

// A count of 0 returns an empty vector without asking OpenSSL. A failure has to throw, because the
// vector starts as zeros and would otherwise pass for random bytes.
std::vector<std::uint8_t> secure_random_bytes(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    if (count > INT_MAX || (count > 0 && RAND_bytes(bytes.data(), static_cast<int>(count)) != 1))
        throw std::runtime_error("RAND_bytes failed");
    return bytes;
}

}  // namespace pelora
