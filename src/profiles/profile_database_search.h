#pragma once
// The ranked matches of one search field (EncryptedProfileDatabase::search).
#include <SQLiteCpp/Database.h>

#include <cstddef>
#include <string>
#include <vector>

#include "profiles/blind_index.h"

namespace pelora::profile_database {

// The profiles with an index row of a priority (?1) and token (?2): row id,
// profile id and best match kind. It reads only idx_profile_search_lookup and
// the profiles' key index, never a profile row.
extern const char* const FIELD_LOOKUP_QUERY;

// Up to `wanted` ids of the profiles with an index row of this priority and
// token: whole-value matches before prefix matches, each newest first.
std::vector<std::string> ranked_field_matches(SQLite::Database& db, int field_priority, const BlindToken& token,
                                              std::size_t wanted);

}  // namespace pelora::profile_database
