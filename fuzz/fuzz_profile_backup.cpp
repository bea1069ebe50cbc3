// Arbitrary bytes as a backup file, and as the decrypted content of one
// (which a fuzzer cannot reach through the authentication tag), then the
// backup data they hold as profiles. Only the documented errors may come out.
#include <cstddef>
#include <cstdint>
#include <span>

#include "app/errors.h"
#include "profiles/profile_backup.h"

namespace {

void profiles_from(const nlohmann::ordered_json& data) {
    try {
        const auto loaded = pelora::credential_profiles_from_backup_data(data, 100000);
        // Whatever was read back must convert again into equal backup data.
        const auto again = pelora::credential_profiles_to_backup_data(loaded.profiles, loaded.default_profile_id, 100000);
        if (pelora::credential_profiles_from_backup_data(again, 100000).profiles != loaded.profiles) __builtin_trap();
    } catch (const pelora::ProfileBackupError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        profiles_from(pelora::read_encrypted_profile_backup(bytes, "fuzzing password"));
    } catch (const pelora::ProfileBackupError&) {
    }
    try {
        profiles_from(pelora::parse_backup_content(bytes));
    } catch (const pelora::ProfileBackupError&) {
    }
    return 0;
}
