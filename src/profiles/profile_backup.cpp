#include "profiles/profile_backup.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <unordered_set>

#include "app/base64.h"
#include "app/errors.h"
#include "app/text.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* INVALID_FORM = "Το αρχείο backup δεν έχει έγκυρη μορφή.";
constexpr const char* DAMAGED = "Το αρχείο backup είναι κατεστραμμένο.";
constexpr const char* INVALID_PROFILE = "Το backup περιέχει μη έγκυρο προφίλ.";
// scrypt with N=32768, r=8 needs 32 MiB plus a little; OpenSSL's default cap is exactly 32 MiB.
constexpr std::uint64_t SCRYPT_MAX_MEMORY = 64ull * 1024 * 1024;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

void check_password(std::string_view password) {
    const std::size_t length = code_point_length(password);
    if (length < MIN_BACKUP_PASSWORD_LENGTH)
        throw ProfileBackupPasswordError("Ο κωδικός backup πρέπει να έχει τουλάχιστον " +
                                         std::to_string(MIN_BACKUP_PASSWORD_LENGTH) + " χαρακτήρες.");
    if (length > MAX_BACKUP_PASSWORD_LENGTH) throw ProfileBackupPasswordError("Ο κωδικός backup είναι υπερβολικά μεγάλος.");
}

std::vector<std::uint8_t> derive_key(std::string_view password, std::span<const std::uint8_t> salt) {
    std::vector<std::uint8_t> key(KEY_BYTES);
    if (EVP_PBE_scrypt(password.data(), password.size(), salt.data(), salt.size(), SCRYPT_N, SCRYPT_R, SCRYPT_P,
                       SCRYPT_MAX_MEMORY, key.data(), key.size()) != 1)
        throw std::runtime_error("scrypt failed");
    return key;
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
    if (micros != 0) length += static_cast<std::size_t>(std::snprintf(text + length, sizeof text - length, ".%06lld", micros));
    return std::string(text, length) + "+00:00";
}

bool equals_number(const ordered_json& object, const char* key, std::uint64_t expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_number() && *found == expected;
}

bool equals_text(const ordered_json& object, const char* key, std::string_view expected) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

constexpr const char* UNSUPPORTED = "Η έκδοση ή η κρυπτογράφηση του backup δεν υποστηρίζεται.";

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

std::vector<std::uint8_t> decoded_field(const ordered_json& container, const char* key) {
    const auto found = container.find(key);
    if (found == container.end() || !found->is_string()) throw ProfileBackupFormatError(INVALID_FORM);
    auto bytes = strict_base64_decode(found->get_ref<const std::string&>());
    if (!bytes) throw ProfileBackupFormatError(INVALID_FORM);
    return std::move(*bytes);
}

}  // namespace

std::vector<std::uint8_t> create_encrypted_profile_backup(const ordered_json& payload, std::string_view password) {
    check_password(password);
    if (!payload.is_object()) throw ProfileBackupFormatError("Δεν δόθηκαν έγκυρα δεδομένα προφίλ.");

    std::string content;
    WipedOnExit wipe_content(content);
    try {
        ordered_json envelope = ordered_json::object();
        envelope["format"] = BACKUP_FORMAT;
        envelope["version"] = BACKUP_VERSION;
        envelope["created_at"] = utc_timestamp_now();
        envelope["data"] = ordered_json();
        // Serialize the envelope around the payload without copying the payload.
        std::string head = envelope.dump();
        head.resize(head.size() - std::string_view("null}").size());
        std::string body = dump_secret_json(payload);
        WipedOnExit wipe_body(body);
        content.reserve(head.size() + body.size() + 1);  // no reallocation leaves copies behind
        content.append(head).append(body).push_back('}');
    } catch (const ordered_json::type_error&) {  // text that is not UTF-8
        throw ProfileBackupFormatError("Δεν δόθηκαν έγκυρα δεδομένα προφίλ.");
    }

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
    // The ciphertext goes in last: splice it into the serialized container
    // instead of copying a string of up to 256 MiB through the JSON value.
    std::string head = container.dump(-1, ' ', /*ensure_ascii=*/true);
    head.resize(head.size() - std::string_view("\"}").size());
    const std::size_t sealed_size = content.size() + AES_GCM_TAG_BYTES;
    const std::size_t total_size = head.size() + (sealed_size + 2) / 3 * 4 + 2;
    if (total_size > BACKUP_MAX_BYTES) throw ProfileBackupFormatError("Το backup υπερβαίνει το επιτρεπόμενο μέγεθος.");

    auto key = derive_key(password, salt);
    WipedOnExit wipe_key(key);
    const auto sealed = aes_256_gcm_encrypt(key, nonce, as_bytes(BACKUP_AAD), as_bytes(content));
    const std::string encoded = base64_encode(sealed);

    std::vector<std::uint8_t> file;
    file.reserve(total_size);
    file.insert(file.end(), head.begin(), head.end());
    file.insert(file.end(), encoded.begin(), encoded.end());
    file.push_back('"');
    file.push_back('}');
    return file;
}

ordered_json read_encrypted_profile_backup(std::span<const std::uint8_t> raw_backup, std::string_view password) {
    check_password(password);
    if (raw_backup.empty() || raw_backup.size() > BACKUP_MAX_BYTES)
        throw ProfileBackupFormatError("Το αρχείο backup είναι κενό ή υπερβολικά μεγάλο.");
    ContainerReader reader;
    if (!ordered_json::sax_parse(raw_backup.begin(), raw_backup.end(), &reader)) {
        if (reader.refusal != nullptr) throw ProfileBackupFormatError(reader.refusal);
        throw ProfileBackupFormatError("Το επιλεγμένο αρχείο δεν είναι backup προφίλ Harnelo.");
    }
    if (!reader.root_is_object) throw ProfileBackupFormatError(INVALID_FORM);
    const ordered_json& container = reader.container;

    const auto kdf = container.find("kdf");
    if (!equals_text(container, "format", BACKUP_FORMAT) || !equals_number(container, "version", BACKUP_VERSION) ||
        !equals_text(container, "encryption", BACKUP_ENCRYPTION) || kdf == container.end() || !kdf->is_object() ||
        kdf->size() != 4 || !equals_text(*kdf, "name", "scrypt") || !equals_number(*kdf, "n", SCRYPT_N) ||
        !equals_number(*kdf, "r", SCRYPT_R) || !equals_number(*kdf, "p", SCRYPT_P))
        throw ProfileBackupFormatError(UNSUPPORTED);

    const auto salt = decoded_field(container, "salt");
    const auto nonce = decoded_field(container, "nonce");
    const auto ciphertext = decoded_field(container, "ciphertext");
    if (salt.size() != SALT_BYTES || nonce.size() != NONCE_BYTES) throw ProfileBackupFormatError(INVALID_FORM);
    if (ciphertext.size() < AES_GCM_TAG_BYTES) throw ProfileBackupFormatError(DAMAGED);

    auto key = derive_key(password, salt);
    WipedOnExit wipe_key(key);
    auto content = aes_256_gcm_decrypt(key, nonce, as_bytes(BACKUP_AAD), ciphertext);
    if (!content) throw ProfileBackupPasswordError("Ο κωδικός backup είναι λάθος ή το αρχείο έχει αλλοιωθεί.");
    WipedOnExit wipe_content(*content);
    return parse_backup_content(*content);
}

ordered_json parse_backup_content(std::span<const std::uint8_t> content) {
    auto parsed = parse_stored_json(content);
    if (!parsed) throw ProfileBackupFormatError(DAMAGED);
    ordered_json& envelope = *parsed;
    const auto data = envelope.is_object() ? envelope.find("data") : envelope.end();
    if (!envelope.is_object() || !equals_text(envelope, "format", BACKUP_FORMAT) ||
        !equals_number(envelope, "version", BACKUP_VERSION) || data == envelope.end() || !data->is_object())
        throw ProfileBackupFormatError("Το backup δεν περιέχει έγκυρα δεδομένα προφίλ.");
    return std::move(*data);
}

ordered_json credential_profiles_to_backup_data(const std::vector<CredentialProfile>& profiles,
                                                const std::optional<std::string>& default_profile_id,
                                                std::size_t max_profiles) {
    std::vector<CredentialProfile> validated;
    PasswordsWipedOnExit wipe_validated(validated);
    validated.reserve(profiles.size());
    for (const auto& profile : profiles) validated.push_back(_validate_credential_profile(profile));
    std::unordered_set<std::string> ids;
    for (const auto& profile : validated)
        if (!ids.insert(profile.profile_id).second) throw CredentialStoreError("Υπάρχουν διπλότυπα προφίλ Taxisnet.");
    if (validated.size() > max_profiles)
        throw CredentialStoreError("Το μέγιστο όριο είναι " + std::to_string(max_profiles) + " προφίλ.");

    ordered_json data = ordered_json::object();
    data["data_version"] = PROFILE_BACKUP_DATA_VERSION;
    data["default_profile_id"] =
        (default_profile_id && ids.count(*default_profile_id) > 0) ? ordered_json(*default_profile_id) : ordered_json();
    ordered_json& entries = data["profiles"] = ordered_json::array();
    entries.get_ref<ordered_json::array_t&>().reserve(validated.size());
    for (auto& profile : validated) entries.push_back(credential_profile_to_json(std::move(profile)));
    return data;
}

LoadedProfiles credential_profiles_from_backup_data(const ordered_json& data, std::size_t max_profiles) {
    if (!data.is_object() || !equals_number(data, "data_version", PROFILE_BACKUP_DATA_VERSION))
        throw ProfileBackupFormatError("Η έκδοση των δεδομένων backup δεν υποστηρίζεται.");
    const auto entries = data.find("profiles");
    if (entries == data.end() || !entries->is_array() || entries->empty() || entries->size() > max_profiles)
        throw ProfileBackupFormatError("Το backup πρέπει να περιέχει από 1 έως " + std::to_string(max_profiles) +
                                       " έγκυρα προφίλ.");

    LoadedProfiles loaded;
    // Handed out on success; wiped when a later check refuses the data.
    struct WipeUnlessReturned {
        std::vector<CredentialProfile>& profiles;
        bool returned = false;
        ~WipeUnlessReturned() {
            if (!returned) wipe_passwords(profiles);
        }
    } wipe_loaded{loaded.profiles};
    loaded.profiles.reserve(entries->size());
    for (const auto& entry : *entries) {
        try {
            loaded.profiles.push_back(credential_profile_from_json(entry));
        } catch (const InvalidValueError&) {
            throw ProfileBackupFormatError(INVALID_PROFILE);
        }
    }
    std::unordered_set<std::string> ids;
    for (const auto& profile : loaded.profiles)
        if (!ids.insert(profile.profile_id).second) throw ProfileBackupFormatError("Το backup περιέχει διπλότυπα προφίλ.");

    const auto stored_default = data.find("default_profile_id");
    if (stored_default != data.end() && !stored_default->is_null() && !stored_default->is_string())
        throw ProfileBackupFormatError("Το προεπιλεγμένο προφίλ του backup δεν είναι έγκυρο.");
    if (stored_default != data.end() && stored_default->is_string() &&
        ids.count(stored_default->get<std::string>()) > 0)
        loaded.default_profile_id = stored_default->get<std::string>();
    else
        loaded.default_profile_id = loaded.profiles.front().profile_id;
    wipe_loaded.returned = true;
    return loaded;
}

}  // namespace pelora
