#pragma once
// A short program run for what it prints: a browser's or a driver's
// "--version" answer.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/timeouts.h"

namespace pelora {

// Runs the program with the arguments (no shell, standard input closed) and
// returns what it wrote to standard output, or nothing when it could not be
// started, did not end within `limit` (it is then killed) or ended with an
// error. At most 64 KiB are kept.
std::optional<std::string> program_output(const std::filesystem::path& executable,
                                          const std::vector<std::string>& arguments, Duration limit);

// The first version number in the text: digits and dots with at least one dot
// ("Chromium 156.0.8078.149 built on ..." gives "156.0.8078.149").
std::optional<std::string> first_version_number(const std::string& text);

// The number before the first dot of a version ("131.0.6778.85" gives 131).
std::optional<int> major_version(const std::string& version);

// Compares dotted versions part by part as numbers; a missing part counts as 0.
int compare_versions(const std::string& left, const std::string& right);

}  // namespace pelora
