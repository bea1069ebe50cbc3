#pragma once
// The text a user sees for a failure of the profile database, the protected
// files or a backup: their own Greek message, or a fixed text for anything
// else (whose own text may be English or technical).
#include <exception>
#include <string>

namespace pelora {

std::string profile_error_text(const std::exception_ptr& failure);
std::string profile_error_text(const std::exception& failure);

// What the user reads when the window cannot be built because the profile
// database did not open.
std::string start_failure_text(const std::exception& failure);

}  // namespace pelora
