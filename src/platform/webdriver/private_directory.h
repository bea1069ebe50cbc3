#pragma once
// Folders that only the current user may open, created atomically under a
// unique name: the driver's working folder and the per-run download folders.
#include <filesystem>
#include <string>

namespace pelora {

// Creates "<parent>/<prefix><random suffix>" in one step that fails rather than
// reuse an existing folder; on POSIX its mode is 0700. Throws
// std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path create_private_directory(const std::filesystem::path& parent, const std::string& prefix);

}  // namespace pelora
