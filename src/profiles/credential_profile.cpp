/*
 * Converts profiles between records and stored JSON objects, and checks and normalizes their
 * texts. Reading copies the values from the JSON object into a record and ends in validation;
 * writing builds an object with a fixed key order. OWNER_FIELD_SPECS drives every loop over the
 * owner's details, so names, order and members come from that one table. The overloads taking a
 * const reference copy the profile and hand the copy to the rvalue overload, which does the work
 * and consumes its argument.
 */
#include "profiles/credential_profile.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

#include "app/errors.h"
#include "app/text.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"

namespace pelora {
namespace {

bool is_valid_utf8(std::string_view text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    // U8_NEXT works with 32-bit offsets, so a longer text is refused before the narrowed length is
    // used.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    for (std::int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT gives a negative value for any ill-formed sequence, encoded surrogates and
        // overlong forms included.
        if (c < 0) return false;
    }
    return true;
}

std::string value_as_text(const nlohmann::ordered_json& value) {
    if (value.is_string()) return value.get<std::string>();
    // The number 123 becomes "123" and true becomes "true".
    if (value.is_number() || value.is_boolean()) return value.dump();
    return {};
}

// The text trimmed in place, refused when empty or longer than `limit` characters.
void check_trimmed(std::string& value, std::size_t limit, const char* message) {
    // Trimming comes first, so the limit ignores outer spaces and a text of spaces alone is
    // refused as empty. The limit counts characters, not bytes: a Greek letter counts once
    // although it takes two bytes.
    trim_in_place(value);
    if (value.empty() || code_point_length(value) > limit) throw InvalidValueError(message);
}

// The owner's details as a stored object, their texts moved into it.
nlohmann::ordered_json owner_dict(ProfileOwnerDetails&& owner) {
    // The owner's texts are unspecified afterwards, so call this only on details that are no
    // longer needed.
    nlohmann::ordered_json dict = nlohmann::ordered_json::object();
    auto& members = dict.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(OWNER_FIELD_SPECS.size());
    for (const auto& field_spec : OWNER_FIELD_SPECS)
        members.emplace_back(std::string(field_spec.name), std::move(owner.*field_spec.member));
    return dict;
}

}  // namespace

nlohmann::ordered_json ProfileOwnerDetails::to_dict() const {
    nlohmann::ordered_json dict = nlohmann::ordered_json::object();
    // The names are distinct: appended in order, without a lookup each.
    auto& members = dict.get_ref<nlohmann::ordered_json::object_t&>();
    // One allocation for all the members; growing step by step would copy them again.
    members.reserve(OWNER_FIELD_SPECS.size());
    for (const auto& field_spec : OWNER_FIELD_SPECS)
        members.emplace_back(std::string(field_spec.name), this->*field_spec.member);
    return dict;
}

ProfileOwnerDetails ProfileOwnerDetails::from_mapping(const nlohmann::ordered_json& value) {
    ProfileOwnerDetails details;
    if (!value.is_object()) return details;
    const auto& members = value.get_ref<const nlohmann::ordered_json::object_t&>();
    for (std::size_t index = 0; index < OWNER_FIELD_SPECS.size(); ++index) {
        const auto& field_spec = OWNER_FIELD_SPECS[index];
        // Names are unique within an object; stored objects keep the fields' order.
        const nlohmann::ordered_json* found = nullptr;
        // The field is first tried at its own position, which avoids a search by name when the
        // stored order matches. The minimum keeps the iterator within range: a shorter object
        // gives end(). If an object lacks only "first_name", "last_name" is at position 0 instead
        // of 1 and is found by name.
        const auto in_place = members.begin() + static_cast<std::ptrdiff_t>(std::min(index, members.size()));
        if (in_place != members.end() && in_place->first == field_spec.name) {
            found = &in_place->second;
        } else if (const auto named = value.find(std::string(field_spec.name)); named != value.end()) {
            found = &*named;
        }
        // A missing field stays empty, the same result that null, an array or an object gives
        // below.
        if (found == nullptr) continue;
        details.*field_spec.member =
            found->is_string() ? trim(found->get_ref<const std::string&>()) : trim(value_as_text(*found));
    }
    return details;
}

// The pointer refers into these details and is valid only while they exist.
const std::string* ProfileOwnerDetails::field(std::string_view name) const {
    for (const auto& field_spec : OWNER_FIELD_SPECS)
        if (field_spec.name == name) return &(this->*field_spec.member);
    return nullptr;
}

std::string* ProfileOwnerDetails::field(std::string_view name) {
    // The cast to const selects the other overload; without it this function would call itself
    // forever. Removing const from the result is allowed because the details are not const here.
    return const_cast<std::string*>(static_cast<const ProfileOwnerDetails*>(this)->field(name));
}

std::string new_profile_id() {
    auto bytes = secure_random_bytes(16);
    // Keeps the low four bits and sets the high four to 4: 0xAB becomes 0x4B, so the 13th digit is
    // always 4.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    // Keeps the low six bits and sets the top two to 10: 0xFF becomes 0xBF, so the 17th digit is
    // 8, 9, a or b.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char HEX[] = "0123456789abcdef";
    std::string id;
    id.reserve(32);
    for (const auto byte : bytes) {
        // The high half goes first, so 0x4B is written as "4b".
        id.push_back(HEX[byte >> 4]);
        id.push_back(HEX[byte & 0x0F]);
    }
    return id;
}

CredentialProfile _validate_credential_profile(const CredentialProfile& profile) {
    CredentialProfile copy = profile;
    // std::move selects the rvalue overload; passing the copy by name would call this function
    // again without end.
    return _validate_credential_profile(std::move(copy));
}

CredentialProfile _validate_credential_profile(CredentialProfile&& profile) {
    // Encoding is checked before any trimming or counting, since both work on characters. The
    // password is examined through a view, without another copy.
    for (const std::string_view text : {std::string_view(profile.profile_id), std::string_view(profile.label),
                                        std::string_view(profile.username), profile.password.view()})
        if (!is_valid_utf8(text)) throw InvalidValueError("Invalid profile value type");

    check_trimmed(profile.profile_id, MAX_PROFILE_ID_LENGTH, "Invalid profile id");
    check_trimmed(profile.label, MAX_PROFILE_LABEL_LENGTH, "Invalid profile label");
    check_trimmed(profile.username, MAX_PROFILE_USERNAME_LENGTH, "Invalid profile username");
    // Counted as it stands, outer spaces included, so a password of one space is accepted.
    const std::size_t password_length = code_point_length(profile.password);
    if (password_length == 0 || password_length > MAX_PROFILE_PASSWORD_LENGTH)
        throw InvalidValueError("Invalid profile password");
    for (const auto& field_spec : OWNER_FIELD_SPECS) {
        std::string& value = profile.owner.*field_spec.member;
        // Owner values may be empty, but they are measured before trimming: 500 letters followed
        // by a space count as 501 and are refused. The encoding test comes first because the count
        // needs valid text.
        if (!is_valid_utf8(value) || code_point_length(value) > MAX_OWNER_VALUE_LENGTH)
            throw InvalidValueError("Invalid profile owner details");
        trim_in_place(value);
    }
    return std::move(profile);
}

CredentialProfile credential_profile_from_json(const nlohmann::ordered_json& entry) {
    if (!entry.is_object()) throw InvalidValueError("Invalid profile value type");
    CredentialProfile profile;
    // The null target marks the password, which is not a std::string and is assigned separately
    // below.
    const std::pair<const char*, std::string*> texts[] = {
        {"id", &profile.profile_id},
        {"label", &profile.label},
        {"username", &profile.username},
        {"password", nullptr},
    };
    for (const auto& [key, target] : texts) {
        const auto found = entry.find(key);
        if (found == entry.end() || !found->is_string()) throw InvalidValueError("Invalid profile value type");
        const auto& text = found->get_ref<const std::string&>();
        if (target != nullptr)
            *target = text;
        else
            profile.password.assign(text);  // copied from the entry, which its owner wipes
    }
    const auto owner = entry.find("owner");
    // The owner is optional: without the key, or with a value that is not an object, the details
    // stay empty.
    if (owner != entry.end()) profile.owner = ProfileOwnerDetails::from_mapping(*owner);
    return _validate_credential_profile(std::move(profile));
}

nlohmann::ordered_json credential_profile_to_json(const CredentialProfile& profile) {
    // The caller's profile keeps its password; the call below wipes only the copy's.
    CredentialProfile copy = profile;
    return credential_profile_to_json(std::move(copy));
}

nlohmann::ordered_json credential_profile_to_json(CredentialProfile&& profile) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    // Sized once: a growing object copies its members, the password with them.
    object.get_ref<nlohmann::ordered_json::object_t&>().reserve(5);
    // ordered_json keeps insertion order, so these assignments fix the order of the stored keys.
    // Adding a sixth key means raising the reserve above, or the object would grow while it holds
    // the password.
    object["id"] = std::move(profile.profile_id);
    object["label"] = std::move(profile.label);
    object["username"] = std::move(profile.username);
    // The one copy of the password outside its own block: the entry's owner wipes it.
    object["password"] = profile.password.view();
    // Wiped only after the view has been copied into the object, since the view reads this same
    // memory.
    profile.password.wipe();
    object["owner"] = owner_dict(std::move(profile.owner));
    return object;
}

void wipe_passwords(std::vector<CredentialProfile>& profiles) {
    // Only the passwords go; the profiles stay in the list with their other texts.
    // PasswordsWipedOnExit calls this through a reference, so the list must outlive that guard.
    for (auto& profile : profiles) profile.password.wipe();
}

}  // namespace pelora
