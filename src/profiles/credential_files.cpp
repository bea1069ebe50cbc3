/*
 * Reads protected blobs into memory as credentials or profiles. A load function finds the file and
 * passes its bytes to a read function, which unprotects and parses them, checks the version and
 * shape, and copies the values out. The plaintext and the parsed tree are wiped when their scope
 * ends, also when an exception leaves it. Content is accepted whole or refused whole: one bad
 * entry rejects the entire list.
 */
#include "profiles/credential_files.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "app/errors.h"
#include "app/file_io.h"
#include "app/paths.h"
#include "platform/secure_memory.h"
#include "profiles/json_limits.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// The unprotected JSON of a blob. Unprotect failures keep their own message;
// text that is not UTF-8 JSON gives `damaged`.
nlohmann::ordered_json unprotect_json(std::span<const std::uint8_t> blob, const ProtectionPair& protection,
                                      const char* damaged) {
    Bytes plaintext = protection.unprotect(blob);
    // Declared after the buffer, so it runs before the buffer is freed, on the throwing paths too.
    WipedOnExit wipe_plaintext(plaintext);
    auto parsed = parse_stored_json(plaintext);
    if (!parsed) throw CredentialStoreError(damaged);
    // Moved out so that no second tree of secrets is left here; the caller takes over wiping it.
    return std::move(*parsed);
}

// Numbers compare by value, so 1.0 equals 1, while true and "1" are refused by the type test.
bool is_number_equal_to(const nlohmann::ordered_json& value, int expected) {
    return value.is_number() && value == expected;
}

bool is_existing_file(const fs::path& path) {
    // With an error code, a missing or inaccessible path gives false instead of an exception.
    std::error_code ignored;
    return fs::is_regular_file(path, ignored);
}

// The whole file as bytes; an unreadable file is damaged.
Bytes read_whole_file(const fs::path& path, const char* damaged) {
    auto content = read_file(path);
    if (!content) throw CredentialStoreError(damaged);
    Bytes bytes(content->begin(), content->end());
    return bytes;
}

}  // namespace

StoredCredentials read_credentials(std::span<const std::uint8_t> blob, const ProtectionPair& protection) {
    auto data = unprotect_json(blob, protection, CREDENTIALS_DAMAGED);
    JsonWipedOnExit wipe_data(data);
    if (!data.is_object()) throw CredentialStoreError(CREDENTIALS_DAMAGED);
    const auto username = data.find("username");
    const auto password = data.find("password");
    const auto version = data.find("version");
    // Each iterator is compared with end() before it is dereferenced; keep that order when adding
    // a key.
    if (username == data.end() || password == data.end() || !username->is_string() || !password->is_string() ||
        version == data.end() || !is_number_equal_to(*version, 1))
        throw CredentialStoreError(CREDENTIALS_DAMAGED);
    // The result is built before the guard wipes the tree. The password is read by reference,
    // which avoids a plain std::string copy that nothing would wipe.
    return StoredCredentials{username->get<std::string>(), SecretString(password->get_ref<const std::string&>())};
}

LoadedProfiles read_credential_profiles(std::span<const std::uint8_t> blob, const ProtectionPair& protection) {
    auto data = unprotect_json(blob, protection, PROFILES_DAMAGED);
    JsonWipedOnExit wipe_data(data);
    if (!data.is_object()) throw CredentialStoreError(PROFILES_DAMAGED);
    const auto version = data.find("version");
    if (version == data.end() || !(is_number_equal_to(*version, 2) || is_number_equal_to(*version, 3)))
        throw CredentialStoreError(PROFILES_DAMAGED);
    const auto entries = data.find("profiles");
    // Exactly MAX_CREDENTIAL_PROFILES entries still pass; the check precedes the reserve, which
    // relies on the count.
    if (entries == data.end() || !entries->is_array() || entries->size() > MAX_CREDENTIAL_PROFILES)
        throw CredentialStoreError(PROFILES_DAMAGED);

    LoadedProfiles loaded;
    loaded.profiles.reserve(entries->size());
    std::set<std::string> ids;
    for (const auto& entry : *entries) {
        try {
            loaded.profiles.push_back(credential_profile_from_json(entry));
        } catch (const InvalidValueError&) {
            throw CredentialStoreError(PROFILES_DAMAGED);
        }
        // Validation has already trimmed the ids, so "a" and " a " count as duplicates and reject
        // the file.
        if (!ids.insert(loaded.profiles.back().profile_id).second) throw CredentialStoreError(PROFILES_DAMAGED);
    }
    const auto default_id = data.find("default_profile_id");
    // A default that is absent, not text or unknown is dropped without an error, and the profiles
    // still load.
    if (default_id != data.end() && default_id->is_string() && ids.count(default_id->get<std::string>()) > 0)
        loaded.default_profile_id = default_id->get<std::string>();
    return loaded;
}

std::optional<StoredCredentials> load_credentials(const ProtectionPair& protection) {
    const fs::path path = CREDENTIALS_PATH();
    if (!is_existing_file(path)) return std::nullopt;
    return read_credentials(read_whole_file(path, CREDENTIALS_DAMAGED), protection);
}

LoadedProfiles load_credential_profiles(const ProtectionPair& protection) {
    const fs::path path = TAXISNET_PROFILES_PATH();
    // The presence of this file decides: if it is damaged the error goes to the caller, and the
    // single-credential file is not tried.
    if (is_existing_file(path)) return read_credential_profiles(read_whole_file(path, PROFILES_DAMAGED), protection);

    LoadedProfiles loaded;
    auto credentials = load_credentials(protection);
    if (!credentials) return loaded;
    CredentialProfile profile;
    // Nothing is written back, so each load through this path gives the account a different id.
    profile.profile_id = new_profile_id();
    profile.label = SAVED_ACCOUNT_LABEL;
    profile.username = std::move(credentials->username);
    profile.password = std::move(credentials->password);
    // Copied before the profile is moved into the list, which would leave its id unspecified.
    loaded.default_profile_id = profile.profile_id;
    loaded.profiles.push_back(std::move(profile));
    return loaded;
}

}  // namespace pelora
