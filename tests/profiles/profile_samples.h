#pragma once
// Sample profiles shared by the profile tests.
#include <string>
#include <vector>

#include "profiles/credential_profile.h"

namespace pelora::test {

// A valid profile whose every field, owner details included, depends on `n`.
CredentialProfile sample_profile(int n);
std::vector<CredentialProfile> sample_profiles(int count);

// A text of `count` copies of a Greek letter (two bytes each in UTF-8).
std::string greek_text(std::size_t count);

}  // namespace pelora::test
