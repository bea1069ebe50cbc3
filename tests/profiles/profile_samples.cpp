/*
 * Builds numbered test profiles and Greek text, with the number ending up in each text field it
 * sets.
 */
#include "profile_samples.h"

namespace pelora::test {

CredentialProfile sample_profile(int n) {
    const std::string suffix = std::to_string(n);
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = "Παπαδοπούλου Ελένη " + suffix;
    profile.username = "user" + suffix;
    profile.password = " pass \"" + suffix + "\" ";  // spaces and quotes are kept
    // Assigns through member pointers, so a field added to OWNER_FIELD_SPECS is filled here too.
    for (const auto& field_spec : OWNER_FIELD_SPECS) profile.owner.*field_spec.member = std::string(field_spec.label) + " " + suffix;
    return profile;
}

std::vector<CredentialProfile> sample_profiles(int count) {
    std::vector<CredentialProfile> profiles;
    // Numbers start at 0; a zero or negative count gives an empty vector.
    for (int n = 0; n < count; ++n) profiles.push_back(sample_profile(n));
    return profiles;
}

std::string greek_text(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "λ";
    return text;
}

}  // namespace pelora::test
