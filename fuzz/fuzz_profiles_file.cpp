// Arbitrary bytes as the plaintext behind the protection pair of the two
// protected files: the pair here passes bytes through unchanged, so the input
// reaches the JSON and profile checks directly. Only CredentialStoreError may
// come out, and what is read must be valid profiles.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

#include "app/errors.h"
#include "profiles/credential_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const pelora::ProtectionPair pass_through{
        [](std::span<const std::uint8_t> in) { return pelora::Bytes(in.begin(), in.end()); },
        [](std::span<const std::uint8_t> in) { return pelora::Bytes(in.begin(), in.end()); },
    };
    const std::span<const std::uint8_t> bytes(data, size);
    try {
        const auto loaded = pelora::read_credential_profiles(bytes, pass_through);
        std::set<std::string> ids;
        for (const auto& profile : loaded.profiles) {
            if (pelora::_validate_credential_profile(profile) != profile) __builtin_trap();
            if (!ids.insert(profile.profile_id).second) __builtin_trap();
        }
        if (loaded.profiles.size() > pelora::MAX_CREDENTIAL_PROFILES) __builtin_trap();
        if (loaded.default_profile_id && ids.count(*loaded.default_profile_id) == 0) __builtin_trap();
    } catch (const pelora::CredentialStoreError&) {
    }
    try {
        pelora::read_credentials(bytes, pass_through);
    } catch (const pelora::CredentialStoreError&) {
    }
    return 0;
}
