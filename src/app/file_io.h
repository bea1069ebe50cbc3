#pragma once
// Small file helpers used by every store that rewrites a file.
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace pelora {

// Writes `content` to `temporary` (created or truncated, flushed) and renames it
// over `target` in one step that replaces an existing file. The temporary file
// is removed when writing fails. Failures throw std::filesystem::filesystem_error
// carrying the system's code (see file_fault.h).
void write_file_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          std::string_view content);

// The same for content written in pieces by `write` into the open file (a
// large file made on the fly); an exception from `write` removes the
// temporary file, leaves `target` as it was and passes on unchanged.
void write_file_replacing(const std::filesystem::path& target, const std::filesystem::path& temporary,
                          const std::function<void(std::ostream&)>& write);

// Creates `target`, failing when anything of that name exists already (a link
// included), and writes `content`. A file that cannot be written completely is
// removed again. Failures throw std::filesystem::filesystem_error.
void write_new_file(const std::filesystem::path& target, std::string_view content);

// Moves `source` to `target` in one step unless something of that name exists
// already (a dangling link included): an existing file is never replaced, not
// even one that appeared a moment ago. True when moved, false when the name was
// taken; other failures throw std::filesystem::filesystem_error.
bool rename_without_replacing(const std::filesystem::path& source, const std::filesystem::path& target);

// `path` for index 0, else the same name with " (index)" before the extension:
// "a.pdf", "a (1).pdf", "a (2).pdf".
std::filesystem::path numbered_path(const std::filesystem::path& path, int index);

// Moves `source` to the first free name of numbered_path(target, 0 ... last_index),
// never replacing a file, and returns the name used; nothing when every name is
// taken (`source` then stays where it is). Other failures throw
// std::filesystem::filesystem_error.
std::optional<std::filesystem::path> rename_to_free_name(const std::filesystem::path& source,
                                                         const std::filesystem::path& target, int last_index);

// Moves a damaged `file` aside in its own folder, under its name with
// ".damaged-" and the local date and time before the extension
// ("window_state.damaged-2026-12-18-141503.json", numbered when that is
// taken), never replacing anything, and returns the new name. The file is
// kept, never deleted. Failures throw std::filesystem::filesystem_error.
std::filesystem::path set_aside_damaged_file(const std::filesystem::path& file);

// The first `count` bytes of a file (fewer when it is shorter), or nothing when it
// cannot be opened or read.
std::optional<std::string> read_file_prefix(const std::filesystem::path& path, std::size_t count);

// The whole file as bytes, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::filesystem::path& path);

}  // namespace pelora
