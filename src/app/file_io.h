#pragma once
// Small file helpers used by every store that rewrites a file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pelora {

// Writes `content` to `temporary` (created or truncated, flushed) and renames it
// over `target` in one step that replaces an existing file. The temporary file
// is removed when writing fails. Failures throw std::filesystem::filesystem_error
// or std::ios_base::failure.
void write_file_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view content);

// Creates `target`, failing when anything of that name exists already (a link
// included), and writes `content`. A file that cannot be written completely is
// removed again. Failures throw std::filesystem::filesystem_error.
void write_new_file(const std::filesystem::path& target, std::string_view content);

// The first `count` bytes of a file (fewer when it is shorter), or nothing when it
// cannot be opened or read.
std::optional<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t count);

// The whole file as bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace pelora
