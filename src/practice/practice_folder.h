#pragma once
// The private folder of one practice session under the system's temporary
// folder, and the clean-up of folders that earlier sessions left behind when
// they ended without removing theirs (a crash, a kill, a log-off).
//
// Each folder holds "owner.pid", the process id of the program that made it.
// A folder is left over when that process no longer runs, or, without such a
// file, when it has not changed for a day (a folder just being made has none
// for a moment, and a day is far longer than that moment).
#include <chrono>
#include <filesystem>
#include <vector>

namespace pelora::practice {

inline constexpr const char* PRACTICE_FOLDER_PREFIX = "pelora-practice-";
inline constexpr const char* PRACTICE_OWNER_FILE = "owner.pid";
inline constexpr std::chrono::hours UNOWNED_PRACTICE_FOLDER_AGE{24};

// Makes "<parent>/pelora-practice-<random>" (only the current user may open it)
// with "owner.pid" naming this process. Throws std::filesystem::filesystem_error
// or std::ios_base::failure when it cannot; nothing is left behind then.
std::filesystem::path create_practice_folder(const std::filesystem::path& parent);

// Removes the left-over practice folders directly under `parent` that belong to
// the current user, and returns them. Folders of running programs stay, and so
// does anything that cannot be removed; this never throws. Meant for the start,
// before this program makes its own folder: a folder that names this process
// is an earlier program's whose process id came round again.
std::vector<std::filesystem::path> remove_stale_practice_folders(
    const std::filesystem::path& parent, std::chrono::hours unowned_age = UNOWNED_PRACTICE_FOLDER_AGE);

}  // namespace pelora::practice
