#include "profiles/profile_backup.h"

#include <algorithm>
#include <unordered_set>

#include "app/errors.h"
#include "app/text.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"
#include "profiles/profile_backup_container.h"

namespace pelora {
namespace {

using ordered_json = nlohmann::ordered_json;

constexpr const char* INVALID_PROFILE = "Το backup περιέχει μη έγκυρο προφίλ.";

// The "data" object of parsed content (nothing: it did not parse).
ordered_json backup_data_of(std::optional<ordered_json>&& parsed) {
    if (!parsed) throw ProfileBackupFormatError(BACKUP_DAMAGED);
    ordered_json& envelope = *parsed;
    JsonWipedOnExit wipe_envelope(envelope);  // what is left once "data" is taken, or all of it when refused
    const auto data = envelope.is_object() ? envelope.find("data") : envelope.end();
    if (!envelope.is_object() || !json_equals_text(envelope, "format", BACKUP_FORMAT) ||
        !json_equals_number(envelope, "version", BACKUP_VERSION) || data == envelope.end() ||
        !data->is_object())
        throw ProfileBackupFormatError(BACKUP_NO_PROFILE_DATA);
    return std::move(*data);
}

}  // namespace

std::vector<std::uint8_t> create_encrypted_profile_backup(const ordered_json& payload,
                                                          std::string_view password) {
    check_backup_password(password);
    if (!payload.is_object()) throw ProfileBackupFormatError("Δεν δόθηκαν έγκυρα δεδομένα προφίλ.");

    const std::string content_head = backup_content_head();
    // The file is written into one block of its size: a block that doubled
    // as it filled would be copied, and its memory touched afresh, each time.
    const std::size_t content_size = content_head.size() + serialized_size_hint(payload) + 1;
    std::vector<std::uint8_t> file;
    file.reserve(std::min(backup_file_size_for(content_size), BACKUP_MAX_BYTES));
    const BackupSink append = [&file](std::string_view piece) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
        file.insert(file.end(), bytes, bytes + piece.size());
    };
    // The content is serialized straight into the encryption: no plaintext
    // copy of the whole exists. A payload too large for a file is still
    // serialized to its end, so that text that is not UTF-8 anywhere in it
    // is reported as such, as before any size.
    BackupFileWriter writer(password, append);
    writer.add_content(content_head);
    bool too_large = false;
    try {
        dump_secret_json(payload, [&](std::string_view piece) {
            if (too_large) return;
            try {
                writer.add_content(piece);
            } catch (const ProfileBackupFormatError&) {  // past the size limit
                too_large = true;
            }
        });
    } catch (const ordered_json::type_error&) {  // text that is not UTF-8
        throw ProfileBackupFormatError("Δεν δόθηκαν έγκυρα δεδομένα προφίλ.");
    }
    if (too_large) throw ProfileBackupFormatError(BACKUP_TOO_LARGE);
    writer.add_content("}");
    writer.finish();
    return file;
}

ordered_json read_encrypted_profile_backup(std::span<const std::uint8_t> raw_backup,
                                           std::string_view password) {
    check_backup_password(password);
    const BackupContainer container = open_backup_container(raw_backup);
    auto key = derive_backup_key(password, container.salt);
    WipedOnExit wipe_key(key);
    // Decoded, decrypted and parsed piece by piece: neither the ciphertext
    // nor the content exists as a whole copy. Nothing parsed is handed out
    // unless the tag checks out; the builder wipes it otherwise.
    std::optional<SecretJsonBuilder> builder;
    const bool parsed = parse_decrypted_content(container, key, builder, MAX_STORED_JSON_DEPTH);
    return backup_data_of(parsed ? builder->take() : std::nullopt);
}

ordered_json parse_backup_content(std::span<const std::uint8_t> content) {
    return backup_data_of(parse_stored_json(content));
}

ordered_json credential_profiles_to_backup_data(const std::vector<CredentialProfile>& profiles,
                                                const std::optional<std::string>& default_profile_id,
                                                std::size_t max_profiles) {
    // Each profile is validated and moved into its entry in the same pass:
    // no second list of all the profiles is made. The checks that look at
    // all of them still come after every profile has been validated.
    ordered_json entries = ordered_json::array();
    JsonWipedOnExit wipe_entries(entries);  // moved into the result on success
    entries.get_ref<ordered_json::array_t&>().reserve(profiles.size());
    // The ids as views of the entries' own texts, which stay where they are
    // while the entries move.
    std::unordered_set<std::string_view> ids;
    ids.reserve(profiles.size());
    bool repeated_id = false;
    for (const auto& profile : profiles) {
        entries.push_back(credential_profile_to_json(_validate_credential_profile(profile)));
        const std::string& id = entries.back().find("id")->get_ref<const std::string&>();
        if (!ids.insert(id).second) repeated_id = true;
    }
    if (repeated_id) throw CredentialStoreError("Υπάρχουν διπλότυπα προφίλ Taxisnet.");
    if (profiles.size() > max_profiles)
        throw CredentialStoreError("Το μέγιστο όριο είναι " + std::to_string(max_profiles) + " προφίλ.");

    ordered_json data = ordered_json::object();
    data["data_version"] = PROFILE_BACKUP_DATA_VERSION;
    data["default_profile_id"] = (default_profile_id && ids.count(*default_profile_id) > 0)
                                     ? ordered_json(*default_profile_id)
                                     : ordered_json();
    data["profiles"] = std::move(entries);
    return data;
}

LoadedProfiles credential_profiles_from_backup_data(const ordered_json& data, std::size_t max_profiles) {
    if (!data.is_object() || !json_equals_number(data, "data_version", PROFILE_BACKUP_DATA_VERSION))
        throw ProfileBackupFormatError("Η έκδοση των δεδομένων backup δεν υποστηρίζεται.");
    const auto entries = data.find("profiles");
    if (entries == data.end() || !entries->is_array() || entries->empty() || entries->size() > max_profiles)
        throw ProfileBackupFormatError("Το backup πρέπει να περιέχει από 1 έως " +
                                       std::to_string(max_profiles) + " έγκυρα προφίλ.");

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
    std::unordered_set<std::string_view> ids;  // views of the loaded ids, which no longer move
    ids.reserve(loaded.profiles.size());
    for (const auto& profile : loaded.profiles)
        if (!ids.insert(profile.profile_id).second)
            throw ProfileBackupFormatError("Το backup περιέχει διπλότυπα προφίλ.");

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
