/*
 * Creates a session's private folder marked with its maker's process id, and removes marked
 * folders whose maker has gone. The owner file joins the two halves: creation writes it, and the
 * stale check reads it to choose between a process test and an age test.
 */
#include "practice/practice_folder.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/private_directory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pelora::practice {
namespace fs = std::filesystem;

namespace {

long own_process_id() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(getpid());
#endif
}

// The process id in the folder's owner file; nothing when there is no file or
// it holds no process id.
std::optional<long> owner_of(const fs::path& folder) {
    std::ifstream file(folder / PRACTICE_OWNER_FILE);
    long pid = 0;
    // An empty or garbled file counts as no owner, so the folder's age decides.
    if (!(file >> pid) || pid <= 0) return std::nullopt;
    return pid;
}

bool is_stale(const fs::path& folder, std::chrono::hours unowned_age) {
    if (const std::optional<long> owner = owner_of(folder)) {
        return *owner == own_process_id() || !process_running(*owner);
    }
    std::error_code error;
    const auto changed = fs::last_write_time(folder, error);
    // When the time cannot be read the folder stays.
    if (error) return false;
    return fs::file_time_type::clock::now() - changed > unowned_age;
}

}  // namespace

fs::path create_practice_folder(const fs::path& parent) {
    const fs::path folder = create_private_directory(parent, PRACTICE_FOLDER_PREFIX);
    try {
        std::ofstream owner;
        owner.exceptions(std::ios::failbit | std::ios::badbit);
        owner.open(folder / PRACTICE_OWNER_FILE, std::ios::binary | std::ios::trunc);
        owner << own_process_id() << '\n';
        // Closed explicitly because a failed flush throws here, while the destructor would swallow
        // it.
        owner.close();
    } catch (...) {
        // The non-throwing overload lets the original failure reach the caller.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        throw;
    }
    return folder;
}

std::vector<fs::path> remove_stale_practice_folders(const fs::path& parent, std::chrono::hours unowned_age) {
    return remove_own_folders_if(parent, PRACTICE_FOLDER_PREFIX,
                                 [&](const fs::path& folder) { return is_stale(folder, unowned_age); });
}

}  // namespace pelora::practice
