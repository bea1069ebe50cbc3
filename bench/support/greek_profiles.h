#pragma once
// Profiles as Greek offices name them, for the benchmarks: common first names
// («Νίκος») and surname stems («Παπαδ») shared by thousands of profiles, Latin
// user names after the surname, a filled owner record. Always the same set.
#include <vector>

#include "profiles/credential_profile.h"

namespace pelora::bench {

std::vector<CredentialProfile> make_profiles(int count);

}  // namespace pelora::bench
