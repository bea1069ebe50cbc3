#pragma once
// The outer object of a backup file, shared by the operations that take the
// backup data as one value and those that stream it profile by profile: the
// file written around an encryption that runs in pieces, and a file read and
// checked up to its ciphertext, which is then decrypted whole or in pieces.
#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "app/errors.h"
#include "platform/data_protection/aes_gcm.h"
#include "profiles/json_quick_reader.h"
#include "profiles/profile_backup.h"

namespace pelora {

inline constexpr const char* BACKUP_INVALID_FORM = "Το αρχείο backup δεν έχει έγκυρη μορφή.";
inline constexpr const char* BACKUP_DAMAGED = "Το αρχείο backup είναι κατεστραμμένο.";
inline constexpr const char* BACKUP_WRONG_PASSWORD =
    "Ο κωδικός backup είναι λάθος ή το αρχείο έχει αλλοιωθεί.";
inline constexpr const char* BACKUP_TOO_LARGE = "Το backup υπερβαίνει το επιτρεπόμενο μέγεθος.";
inline constexpr const char* BACKUP_NO_PROFILE_DATA = "Το backup δεν περιέχει έγκυρα δεδομένα προφίλ.";

// ProfileBackupPasswordError for a password of fewer than 12 or more than 1024 characters.
void check_backup_password(std::string_view password);
std::vector<std::uint8_t> derive_backup_key(std::string_view password, std::span<const std::uint8_t> salt);

// The content object's start, up to the value of "data" (the current time as "created_at").
std::string backup_content_head();

bool json_equals_number(const nlohmann::ordered_json& object, const char* key, std::uint64_t expected);
bool json_equals_text(const nlohmann::ordered_json& object, const char* key, std::string_view expected);

// Writes a backup file through the sink: the container's members, then the
// content encrypted and Base64-encoded as it comes, then the tag. A file that
// would pass 256 MiB fails with ProfileBackupFormatError.
class BackupFileWriter {
public:
    // Draws a new salt and nonce and derives the key (the password is not checked here).
    BackupFileWriter(std::string_view password, const BackupSink& sink);
    ~BackupFileWriter();
    BackupFileWriter(const BackupFileWriter&) = delete;
    BackupFileWriter& operator=(const BackupFileWriter&) = delete;

    void add_content(std::string_view plaintext);
    void finish();

private:
    void emit(std::string_view piece);
    void encode_pending(bool everything);

    const BackupSink& sink_;
    std::unique_ptr<AesGcmStream> cipher_;
    std::vector<std::uint8_t> pending_;  // ciphertext not yet encoded
    std::string encoded_;                // the Base64 of a piece, block kept between pieces
    std::size_t written_ = 0;
};

// The size of a backup file whose content is `content_bytes` long, or a
// little more (the container's members are not counted exactly).
std::size_t backup_file_size_for(std::size_t content_bytes);

// A file's members after the checks of the container: the salt and nonce
// decoded, the ciphertext as its (strict) Base64 text. The text is usually a
// view into the file's bytes, so the file must outlive the container.
struct BackupContainer {
    std::vector<std::uint8_t> salt;
    std::vector<std::uint8_t> nonce;
    std::string_view ciphertext_base64;
    std::size_t ciphertext_bytes = 0;  // decoded, the tag included
    // The text as the parser gave it, for a file written in an unusual form.
    std::unique_ptr<const std::string> parsed_ciphertext;
};

// Throws ProfileBackupFormatError with the message of the first check that fails.
BackupContainer open_backup_container(std::span<const std::uint8_t> raw_backup);

// The decrypted content as a stream, decoded and decrypted one piece at a
// time. What it hands out is not authenticated until finish() returns true.
class BackupDecryptingBuffer : public std::streambuf {
public:
    BackupDecryptingBuffer(const BackupContainer& container, std::span<const std::uint8_t> key);
    ~BackupDecryptingBuffer() override;

    // Decrypts what the reader left and checks the tag.
    bool finish();

    // The next piece of the content, for a reader that takes it in pieces
    // rather than as a stream; false at its end. Valid until the next call.
    bool next(std::string_view& piece);

protected:
    int_type underflow() override;

private:
    bool next_piece();

    std::string_view text_;
    std::size_t text_position_ = 0;
    std::size_t decoded_position_ = 0;
    std::size_t ciphertext_size_;
    AesGcmStream cipher_;
    std::vector<std::uint8_t> decoded_;  // the ciphertext of a piece
    std::vector<std::uint8_t> plain_;
    std::array<std::uint8_t, AES_GCM_TAG_BYTES> tag_{};
    std::size_t tag_filled_ = 0;
};

// Parses the content with a parser-event handler as it is decrypted; whether
// the parse succeeded. The handler is made in `handler` from `args`. The
// content is read quickly where it has the plain form we write, and parsed
// again by nlohmann's parser, with a new handler, where it has not: what
// is accepted and built, and every error, stay that parser's. The tag is
// checked after the parse (which stops at its first error) over all of the
// content: ProfileBackupPasswordError when it does not check out, so nothing
// the handler built may be used before.
template <class Handler, class... Args>
bool parse_decrypted_content(const BackupContainer& container, std::span<const std::uint8_t> key,
                             std::optional<Handler>& handler, const Args&... args) {
    {
        handler.emplace(args...);
        BackupDecryptingBuffer content(container, key);
        if (quick_sax_parse(content, *handler) == QuickJsonParse::complete) {
            if (!content.finish()) throw ProfileBackupPasswordError(BACKUP_WRONG_PASSWORD);
            return true;
        }
    }
    handler.emplace(args...);  // the first one is dropped, and wipes what it held
    BackupDecryptingBuffer content(container, key);
    bool parsed = false;
    {
        std::istream stream(&content);
        parsed = nlohmann::ordered_json::sax_parse(stream, &*handler);
    }
    if (!content.finish()) throw ProfileBackupPasswordError(BACKUP_WRONG_PASSWORD);
    return parsed;
}

}  // namespace pelora
