#pragma once
// Profile records: a saved TAXISnet sign-in with the personal details of the
// person it belongs to. Records are values; a change is a new record with the
// same id. Every store passes a profile through _validate_credential_profile.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/secret_string.h"

namespace pelora {

inline constexpr std::size_t MAX_CREDENTIAL_PROFILES = 1000;
inline constexpr const char* NO_PROFILE_LABEL = "Χωρίς αποθηκευμένο προφίλ";

inline constexpr std::size_t MAX_PROFILE_ID_LENGTH = 100;
inline constexpr std::size_t MAX_PROFILE_LABEL_LENGTH = 120;
inline constexpr std::size_t MAX_PROFILE_USERNAME_LENGTH = 200;
inline constexpr std::size_t MAX_PROFILE_PASSWORD_LENGTH = 1000;
inline constexpr std::size_t MAX_OWNER_VALUE_LENGTH = 500;

// The owner's personal details, 14 texts in a fixed order (the order of
// to_dict, of stored "owner" objects, of the editor and of the search text).
struct ProfileOwnerDetails {
    std::string first_name;
    std::string last_name;
    std::string father_name;
    std::string mother_name;
    std::string birth_date;
    std::string birth_place;
    std::string id_number;
    std::string tax_id;
    std::string city;
    std::string street;
    std::string street_number;
    std::string postal_code;
    std::string phone;
    std::string email;

    // Field name to value, in field order.
    nlohmann::ordered_json to_dict() const;
    // Any parsed JSON value: a non-object gives empty details; known names are
    // taken as text and trimmed, others ignored. Numbers and true/false are
    // written as JSON writes them; null, arrays and objects count as missing.
    static ProfileOwnerDetails from_mapping(const nlohmann::ordered_json& value);

    // The value of a field by name; nothing for a name that is not a field.
    const std::string* field(std::string_view name) const;
    std::string* field(std::string_view name);

    bool operator==(const ProfileOwnerDetails&) const = default;
};

struct OwnerFieldSpec {
    std::string_view name;
    std::string_view label;
    std::string ProfileOwnerDetails::*member;
};

inline constexpr std::array<OwnerFieldSpec, 14> OWNER_FIELD_SPECS{{
    {"first_name", "Όνομα", &ProfileOwnerDetails::first_name},
    {"last_name", "Επώνυμο", &ProfileOwnerDetails::last_name},
    {"father_name", "Ονοματεπώνυμο πατέρα", &ProfileOwnerDetails::father_name},
    {"mother_name", "Ονοματεπώνυμο μητέρας", &ProfileOwnerDetails::mother_name},
    {"birth_date", "Ημερομηνία γέννησης", &ProfileOwnerDetails::birth_date},
    {"birth_place", "Τόπος γέννησης", &ProfileOwnerDetails::birth_place},
    {"id_number", "ΑΔΤ / Αρ. διαβατηρίου", &ProfileOwnerDetails::id_number},
    {"tax_id", "ΑΦΜ", &ProfileOwnerDetails::tax_id},
    {"city", "Τόπος κατοικίας", &ProfileOwnerDetails::city},
    {"street", "Οδός", &ProfileOwnerDetails::street},
    {"street_number", "Αριθμός", &ProfileOwnerDetails::street_number},
    {"postal_code", "Τ.Κ.", &ProfileOwnerDetails::postal_code},
    {"phone", "Τηλέφωνο", &ProfileOwnerDetails::phone},
    {"email", "Email (προαιρετικό)", &ProfileOwnerDetails::email},
}};

// Every owner field but the optional e-mail; a profile lacking any of them
// cannot issue a document.
inline constexpr std::array<std::string_view, 13> REQUIRED_OWNER_FIELDS{
    "first_name", "last_name",    "father_name", "mother_name", "birth_date", "birth_place", "id_number",
    "tax_id",     "city",         "street",      "street_number", "postal_code", "phone",
};

// What the authorization asks of each authorized person.
inline constexpr std::array<OwnerFieldSpec, 6> AUTHORIZED_FIELD_SPECS{{
    {"first_name", "Όνομα", &ProfileOwnerDetails::first_name},
    {"last_name", "Επώνυμο", &ProfileOwnerDetails::last_name},
    {"father_name", "Ονοματεπώνυμο πατέρα", &ProfileOwnerDetails::father_name},
    {"id_number", "ΑΔΤ / Αρ. διαβατηρίου", &ProfileOwnerDetails::id_number},
    {"tax_id", "ΑΦΜ", &ProfileOwnerDetails::tax_id},
    {"phone", "Τηλέφωνο", &ProfileOwnerDetails::phone},
}};

struct CredentialProfile {
    std::string profile_id;
    std::string label;
    std::string username;
    SecretString password;  // never trimmed or altered; always on the heap, wiped when let go
    ProfileOwnerDetails owner;

    bool operator==(const CredentialProfile&) const = default;
};

// Profiles as a store hands them out: in stored order, with the default's id.
struct LoadedProfiles {
    std::vector<CredentialProfile> profiles;
    std::optional<std::string> default_profile_id;
};

// 32 lowercase hex digits of a random version 4 UUID.
std::string new_profile_id();

// Checks a profile and returns its normalized copy (id, label, user name and
// owner values trimmed; the password unchanged), or throws InvalidValueError
// with one of six English messages. Texts that are not valid UTF-8 are not
// text: "Invalid profile value type".
CredentialProfile _validate_credential_profile(const CredentialProfile& profile);
// The same, normalizing the profile's own texts instead of copies.
CredentialProfile _validate_credential_profile(CredentialProfile&& profile);

// A stored profile object ("id", "label", "username", "password", "owner")
// made into a validated profile. Throws InvalidValueError when a key is
// missing ("Invalid profile value type" also for values that are not text)
// or validation fails.
CredentialProfile credential_profile_from_json(const nlohmann::ordered_json& entry);

// The stored profile object, keys in their fixed order. The second form
// moves the texts (the password too) instead of copying them.
nlohmann::ordered_json credential_profile_to_json(const CredentialProfile& profile);
nlohmann::ordered_json credential_profile_to_json(CredentialProfile&& profile);

// Every password of the list overwritten (before the list is dropped).
void wipe_passwords(std::vector<CredentialProfile>& profiles);

// Wipes the passwords of a list when it goes out of scope.
class PasswordsWipedOnExit {
public:
    explicit PasswordsWipedOnExit(std::vector<CredentialProfile>& profiles) : profiles_(profiles) {}
    ~PasswordsWipedOnExit() { wipe_passwords(profiles_); }
    PasswordsWipedOnExit(const PasswordsWipedOnExit&) = delete;
    PasswordsWipedOnExit& operator=(const PasswordsWipedOnExit&) = delete;

private:
    std::vector<CredentialProfile>& profiles_;
};

}  // namespace pelora
