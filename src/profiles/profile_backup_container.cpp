#include "profiles/profile_backup_container.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>

#include "app/base64.h"
#include "app/errors.h"
#include "app/text.h"
#include "platform/secure_memory.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* UNSUPPORTED = "Η έκδοση ή η κρυπτογράφηση του backup δεν υποστηρίζεται.";
constexpr const char* INVALID_FORM = BACKUP_INVALID_FORM;
// scrypt with N=32768, r=8 needs 32 MiB plus a little; OpenSSL's default cap is exactly 32 MiB.
constexpr std::uint64_t SCRYPT_MAX_MEMORY = 64ull * 1024 * 1024;
// Base64 is handled in pieces of this many characters (a multiple of four):
// 48 KiB of ciphertext each.
constexpr std::size_t BASE64_PIECE = 64 * 1024;
constexpr std::size_t CIPHERTEXT_PIECE = BASE64_PIECE / 4 * 3;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

ordered_json kdf_object() {
    ordered_json kdf = ordered_json::object();
    kdf["name"] = "scrypt";
    kdf["n"] = SCRYPT_N;
    kdf["r"] = SCRYPT_R;
    kdf["p"] = SCRYPT_P;
    return kdf;
}

// ISO 8601 in UTC with "T", microseconds unless zero, and "+00:00".
std::string utc_timestamp_now() {
    using namespace std::chrono;
    const auto now = time_point_cast<microseconds>(system_clock::now());
    const auto whole_seconds = floor<seconds>(now);
    const long long micros = (now - whole_seconds).count();
    // Calendar arithmetic of <chrono>: gmtime_r does not exist with the Microsoft library.
    const auto day = floor<days>(whole_seconds);
    const year_month_day date{day};
    const hh_mm_ss time_of_day{whole_seconds - day};
    char text[48];
    std::size_t length = static_cast<std::size_t>(std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(time_of_day.hours().count()), static_cast<int>(time_of_day.minutes().count()),
        static_cast<int>(time_of_day.seconds().count())));
    if (micros != 0)
        length +=
            static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, ".%06lld", micros));
    return std::string(text, length) + "+00:00";
}

// Reads the container while it is parsed and stops at the first thing that
// has no place in it: the seven known members, of which only "kdf" is an
// object, of at most four plain members. A crafted file of a quarter of a
// gigabyte of nested arrays so costs nothing before it is refused.
class ContainerReader {
public:
    // The container's members as read; valid once parsing succeeded.
    ordered_json container = ordered_json::object();
    // Set when the reader stopped the parse on purpose, with the message.
    const char* refusal = nullptr;
    bool root_is_object = false;

    bool null() { return put(ordered_json()); }
    bool boolean(bool value) { return put(ordered_json(value)); }
    bool number_integer(ordered_json::number_integer_t value) { return put(ordered_json(value)); }
    bool number_unsigned(ordered_json::number_unsigned_t value) { return put(ordered_json(value)); }
    bool number_float(ordered_json::number_float_t value, const std::string&) {
        return put(ordered_json(value));
    }
    bool string(std::string& value) { return put(ordered_json(std::move(value))); }
    bool binary(ordered_json::binary_t&) { return refuse(INVALID_FORM); }

    bool start_object(std::size_t) {
        if (depth_ == 0) {
            root_is_object = true;
        } else if (depth_ != 1 || member_ != "kdf") {
            return refuse(message_for_member());
        } else {
            container[member_] = ordered_json::object();
        }
        ++depth_;
        return true;
    }
    bool key(std::string& name) {
        if (depth_ == 1) {
            static constexpr std::string_view KNOWN[] = {"format", "version", "encryption", "kdf",
                                                         "salt",   "nonce",   "ciphertext"};
            if (std::find(std::begin(KNOWN), std::end(KNOWN), name) == std::end(KNOWN))
                return refuse(UNSUPPORTED);
            if (container.contains(name)) return refuse(INVALID_FORM);
            member_ = std::move(name);
        } else {
            ordered_json& kdf = container[member_];
            if (kdf.size() >= 4 || kdf.contains(name)) return refuse(UNSUPPORTED);
            kdf_member_ = std::move(name);
        }
        return true;
    }
    bool end_object() {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) { return refuse(depth_ == 0 ? INVALID_FORM : message_for_member()); }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    // Something nested under a member: the member's own message.
    const char* message_for_member() const {
        return (depth_ == 1 && (member_ == "salt" || member_ == "nonce" || member_ == "ciphertext"))
                   ? INVALID_FORM
                   : UNSUPPORTED;
    }

    bool refuse(const char* message) {
        refusal = message;
        return false;
    }

    bool put(ordered_json&& value) {
        if (depth_ == 1)
            container[member_] = std::move(value);
        else if (depth_ == 2)
            container[member_][kdf_member_] = std::move(value);
        return true;  // depth 0: a plain value instead of an object
    }

    std::size_t depth_ = 0;
    std::string member_;
    std::string kdf_member_;
};

// One piece of the ciphertext's Base64 decoded into `out` (room for
// CIPHERTEXT_PIECE bytes): strict, and "=" only in the last piece.
std::optional<std::size_t> decode_piece(std::string_view text, std::size_t position, std::uint8_t* out) {
    const std::string_view piece = text.substr(position, BASE64_PIECE);
    const bool last = position + piece.size() == text.size();
    if (!last && piece.back() == '=') return std::nullopt;  // any other "=" is no Base64 character
    return strict_base64_decode_into(piece, out);
}

constexpr std::array<bool, 256> base64_characters() {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[static_cast<std::size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                             (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
    return table;
}
constexpr auto BASE64_CHARACTERS = base64_characters();

bool is_base64_character(std::uint8_t c) { return BASE64_CHARACTERS[c]; }

// Where the text of the outer object's "ciphertext" member lies in the file,
// found without a parser: a parser's lexer copies the whole text twice while
// the file is still held, three times the file in all. Only the plain form is
// found (the member's name without escapes, the value Base64 characters only);
// for any other the parser reads the file as it is. The file is parsed in any
// case, with this text left out, so every check sees the same document.
std::optional<std::pair<std::size_t, std::size_t>> find_plain_ciphertext(std::span<const std::uint8_t> raw) {
    static constexpr std::string_view NAME = "\"ciphertext\"";
    const auto is_space = [](std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t depth = 0;
    bool after_member_start = false;  // just past "{" or "," of the outer object
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const std::uint8_t c = raw[i];
        if (is_space(c)) continue;
        if (c == '"') {
            const bool is_name = depth == 1 && after_member_start;
            const std::size_t start = i;
            for (++i; i < raw.size() && raw[i] != '"'; ++i)
                if (raw[i] == '\\') ++i;
            if (i >= raw.size()) return std::nullopt;
            const std::string_view text(reinterpret_cast<const char*>(raw.data()) + start, i + 1 - start);
            if (is_name && text == NAME) {
                std::size_t at = i + 1;
                while (at < raw.size() && is_space(raw[at])) ++at;
                if (at >= raw.size() || raw[at] != ':') return std::nullopt;
                for (++at; at < raw.size() && is_space(raw[at]);) ++at;
                if (at >= raw.size() || raw[at] != '"') return std::nullopt;
                const std::size_t value_start = at + 1;
                std::size_t value_end = value_start;
                while (value_end < raw.size() && is_base64_character(raw[value_end])) ++value_end;
                if (value_end >= raw.size() || raw[value_end] != '"') return std::nullopt;
                return std::pair{value_start, value_end};
            }
            after_member_start = false;
            continue;
        }
        // Arrays and deeper objects have no place in a container: the parser
        // refuses them at once, and so does this search.
        if (c == '[' || (c == '{' && depth >= 2)) return std::nullopt;
        if (c == '{') ++depth;
        if (c == '}' && depth > 0) --depth;
        after_member_start = depth == 1 && (c == '{' || c == ',');
    }
    return std::nullopt;
}

std::vector<std::uint8_t> decoded_field(const ordered_json& container, const char* key) {
    const auto found = container.find(key);
    if (found == container.end() || !found->is_string()) throw ProfileBackupFormatError(INVALID_FORM);
    auto bytes = strict_base64_decode(found->get_ref<const std::string&>());
    if (!bytes) throw ProfileBackupFormatError(INVALID_FORM);
    return std::move(*bytes);
}

}  // namespace

void check_backup_password(std::string_view password) {
    const std::size_t length = code_point_length(password);
    if (length < MIN_BACKUP_PASSWORD_LENGTH)
        throw ProfileBackupPasswordError("Ο κωδικός backup πρέπει να έχει τουλάχιστον " +
                                         std::to_string(MIN_BACKUP_PASSWORD_LENGTH) + " χαρακτήρες.");
    if (length > MAX_BACKUP_PASSWORD_LENGTH)
        throw ProfileBackupPasswordError("Ο κωδικός backup είναι υπερβολικά μεγάλος.");
}

std::vector<std::uint8_t> derive_backup_key(std::string_view password, std::span<const std::uint8_t> salt) {
    std::vector<std::uint8_t> key(KEY_BYTES);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), SCRYPT_N, SCRYPT_R,
                       SCRYPT_P, SCRYPT_MAX_MEMORY, key.data(), key.size()) != 1)
        throw std::runtime_error("scrypt failed");
    return key;
}

std::string backup_content_head() {
    ordered_json envelope = ordered_json::object();
    envelope["format"] = BACKUP_FORMAT;
    envelope["version"] = BACKUP_VERSION;
    envelope["created_at"] = utc_timestamp_now();
    envelope["data"] = ordered_json();
    std::string head = envelope.dump();
    head.resize(head.size() - std::string_view("null}").size());
    return head;
}

bool json_equals_number(const ordered_json& object, const char* key, std::uint64_t expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() && *found == expected;
}

bool json_equals_text(const ordered_json& object, const char* key, std::string_view expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

BackupFileWriter::BackupFileWriter(std::string_view password, const BackupSink& sink) : sink_(sink) {
    const auto salt = secure_random_bytes(SALT_BYTES);
    const auto nonce = secure_random_bytes(NONCE_BYTES);
    ordered_json container = ordered_json::object();
    container["format"] = BACKUP_FORMAT;
    container["version"] = BACKUP_VERSION;
    container["encryption"] = BACKUP_ENCRYPTION;
    container["kdf"] = kdf_object();
    container["salt"] = base64_encode(salt);
    container["nonce"] = base64_encode(nonce);
    container["ciphertext"] = "";
    // The ciphertext goes in last: its Base64 follows the serialized start.
    std::string head = container.dump(-1, ' ', /*ensure_ascii=*/true);
    head.resize(head.size() - std::string_view("\"}").size());

    auto key = derive_backup_key(password, salt);
    WipedOnExit wipe_key(key);
    cipher_ =
        std::make_unique<AesGcmStream>(AesGcmStream::Direction::encrypt, key, nonce, as_bytes(BACKUP_AAD));
    pending_.reserve(CIPHERTEXT_PIECE + AES_GCM_TAG_BYTES);
    emit(head);
}

BackupFileWriter::~BackupFileWriter() = default;

void BackupFileWriter::add_content(std::string_view plaintext) {
    while (!plaintext.empty()) {
        const std::size_t piece = std::min(plaintext.size(), CIPHERTEXT_PIECE);
        const std::size_t at = pending_.size();
        pending_.resize(at + piece);
        cipher_->update(as_bytes(plaintext.substr(0, piece)), pending_.data() + at);
        plaintext.remove_prefix(piece);
        if (pending_.size() >= CIPHERTEXT_PIECE) encode_pending(false);
    }
}

void BackupFileWriter::finish() {
    const auto tag = cipher_->finish_encryption();
    pending_.insert(pending_.end(), tag.begin(), tag.end());
    encode_pending(true);
    emit("\"}");
}

void BackupFileWriter::encode_pending(bool everything) {
    // Whole groups of three bytes encode the same as they would inside the whole.
    const std::size_t count = everything ? pending_.size() : pending_.size() / 3 * 3;
    encoded_.resize((count + 2) / 3 * 4);
    emit(std::string_view(encoded_.data(),
                          base64_encode_into(std::span(pending_.data(), count), encoded_.data())));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
}

void BackupFileWriter::emit(std::string_view piece) {
    written_ += piece.size();
    if (written_ > BACKUP_MAX_BYTES) throw ProfileBackupFormatError(BACKUP_TOO_LARGE);
    sink_(piece);
}

std::size_t backup_file_size_for(std::size_t content_bytes) {
    // The members before the ciphertext take under 200 characters.
    constexpr std::size_t CONTAINER_MEMBERS = 512;
    return CONTAINER_MEMBERS + (content_bytes + AES_GCM_TAG_BYTES + 2) / 3 * 4;
}

BackupContainer open_backup_container(std::span<const std::uint8_t> raw_backup) {
    if (raw_backup.empty() || raw_backup.size() > BACKUP_MAX_BYTES)
        throw ProfileBackupFormatError("Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο.");
    // The file without the ciphertext's text, when it could be found: a
    // few hundred bytes for the parser.
    const auto ciphertext_at = find_plain_ciphertext(raw_backup);
    std::vector<std::uint8_t> without_ciphertext;
    if (ciphertext_at) {
        without_ciphertext.reserve(raw_backup.size() - (ciphertext_at->second - ciphertext_at->first));
        without_ciphertext.assign(raw_backup.begin(),
                                  raw_backup.begin() + static_cast<std::ptrdiff_t>(ciphertext_at->first));
        without_ciphertext.insert(without_ciphertext.end(),
                                  raw_backup.begin() + static_cast<std::ptrdiff_t>(ciphertext_at->second),
                                  raw_backup.end());
    }
    const std::span<const std::uint8_t> parsed_text =
        ciphertext_at ? std::span<const std::uint8_t>(without_ciphertext) : raw_backup;
    ContainerReader reader;
    if (!ordered_json::sax_parse(parsed_text.begin(), parsed_text.end(), &reader)) {
        if (reader.refusal != nullptr) throw ProfileBackupFormatError(reader.refusal);
        throw ProfileBackupFormatError("Το επιλεγμένο αρχείο δεν είναι backup προφίλ Harnelo.");
    }
    if (!reader.root_is_object) throw ProfileBackupFormatError(INVALID_FORM);
    ordered_json& container = reader.container;

    const auto kdf = container.find("kdf");
    if (!json_equals_text(container, "format", BACKUP_FORMAT) ||
        !json_equals_number(container, "version", BACKUP_VERSION) ||
        !json_equals_text(container, "encryption", BACKUP_ENCRYPTION) || kdf == container.end() ||
        !kdf->is_object() || kdf->size() != 4 || !json_equals_text(*kdf, "name", "scrypt") ||
        !json_equals_number(*kdf, "n", SCRYPT_N) || !json_equals_number(*kdf, "r", SCRYPT_R) ||
        !json_equals_number(*kdf, "p", SCRYPT_P))
        throw ProfileBackupFormatError(UNSUPPORTED);

    BackupContainer opened;
    opened.salt = decoded_field(container, "salt");
    opened.nonce = decoded_field(container, "nonce");
    const auto ciphertext = container.find("ciphertext");
    if (ciphertext == container.end() || !ciphertext->is_string())
        throw ProfileBackupFormatError(INVALID_FORM);
    if (ciphertext_at) {
        opened.ciphertext_base64 =
            std::string_view(reinterpret_cast<const char*>(raw_backup.data()) + ciphertext_at->first,
                             ciphertext_at->second - ciphertext_at->first);
    } else {
        opened.parsed_ciphertext =
            std::make_unique<const std::string>(std::move(ciphertext->get_ref<std::string&>()));
        opened.ciphertext_base64 = *opened.parsed_ciphertext;
    }
    // Checked in the pieces in which it is later decoded, so that a whole
    // decoded copy never needs to exist.
    const std::string_view text = opened.ciphertext_base64;
    if (text.size() % 4 != 0) throw ProfileBackupFormatError(INVALID_FORM);
    std::vector<std::uint8_t> decoded(CIPHERTEXT_PIECE);
    for (std::size_t position = 0; position < text.size(); position += BASE64_PIECE) {
        const auto piece_bytes = decode_piece(text, position, decoded.data());
        if (!piece_bytes) throw ProfileBackupFormatError(INVALID_FORM);
        opened.ciphertext_bytes += *piece_bytes;
    }
    if (opened.salt.size() != SALT_BYTES || opened.nonce.size() != NONCE_BYTES)
        throw ProfileBackupFormatError(INVALID_FORM);
    if (opened.ciphertext_bytes < AES_GCM_TAG_BYTES) throw ProfileBackupFormatError(BACKUP_DAMAGED);
    return opened;
}

BackupDecryptingBuffer::BackupDecryptingBuffer(const BackupContainer& container,
                                               std::span<const std::uint8_t> key)
    : text_(container.ciphertext_base64),
      ciphertext_size_(container.ciphertext_bytes - AES_GCM_TAG_BYTES),
      cipher_(AesGcmStream::Direction::decrypt, key, container.nonce, as_bytes(BACKUP_AAD)) {
    decoded_.resize(CIPHERTEXT_PIECE);
    plain_.reserve(CIPHERTEXT_PIECE);
}

BackupDecryptingBuffer::~BackupDecryptingBuffer() { secure_wipe(plain_); }

bool BackupDecryptingBuffer::finish() {
    while (next_piece()) {
    }
    setg(nullptr, nullptr, nullptr);
    return tag_filled_ == tag_.size() && cipher_.finish_decryption(tag_);
}

bool BackupDecryptingBuffer::next(std::string_view& piece) {
    if (!next_piece()) return false;
    piece = std::string_view(reinterpret_cast<const char*>(plain_.data()), plain_.size());
    return true;
}

BackupDecryptingBuffer::int_type BackupDecryptingBuffer::underflow() {
    while (gptr() == egptr()) {
        if (!next_piece()) return traits_type::eof();
    }
    return traits_type::to_int_type(*gptr());
}

bool BackupDecryptingBuffer::next_piece() {
    if (text_position_ >= text_.size()) return false;
    std::uint8_t* const decoded = decoded_.data();
    const std::size_t size = decode_piece(text_, text_position_, decoded).value();  // checked on opening
    text_position_ += BASE64_PIECE;
    const std::size_t encrypted =
        std::min(size, ciphertext_size_ - std::min(ciphertext_size_, decoded_position_));
    plain_.resize(encrypted);
    cipher_.update(std::span(decoded, encrypted), plain_.data());
    for (std::size_t i = encrypted; i < size && tag_filled_ < tag_.size(); ++i)
        tag_[tag_filled_++] = decoded[i];
    decoded_position_ += size;
    char* start = reinterpret_cast<char*>(plain_.data());
    setg(start, start, start + plain_.size());
    return true;
}

}  // namespace pelora
