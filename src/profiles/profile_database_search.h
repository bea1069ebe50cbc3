#pragma once
// The ranked matches of one search field (EncryptedProfileDatabase::search).
#include <SQLiteCpp/Database.h>

#include <cstddef>
#include <string>
#include <vector>

#include "profiles/blind_index.h"

namespace pelora::profile_database {

// Up to `wanted` ids of the profiles with an index row of this priority and
// token: whole-value matches before prefix matches, each newest first.
std::vector<std::string> ranked_field_matches(SQLite::Database& db, int field_priority, const BlindToken& token,
                                              std::size_t wanted);

}  // namespace pelora::profile_database
