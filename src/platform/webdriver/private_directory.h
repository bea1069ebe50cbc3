#pragma once
// Folders that only the current user may open, created atomically under a
// unique name: the driver's working folder and the per-run download folders.
// A working folder can be claimed by its run, so that one left behind by a
// program that ended without cleaning up is recognised and removed later.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace pelora {

enum class FolderVisibility { shown, hidden };

// Creates "<parent>/<prefix><random suffix>" in one step that fails rather than
// reuse an existing folder; on POSIX its mode is 0700. A hidden folder gets the
// hidden attribute on Windows (on POSIX a name that starts with "." hides it).
// Throws std::filesystem::filesystem_error when it cannot be created.
std::filesystem::path create_private_directory(const std::filesystem::path& parent, const std::string& prefix,
                                               FolderVisibility visibility = FolderVisibility::shown);

// Makes a hidden folder visible again: on Windows its hidden attribute is
// cleared; elsewhere, where a leading "." hides, the "." is dropped from its
// name (unless that name is taken). Returns where the folder is now: the same
// path when nothing could be changed.
std::filesystem::path show_private_directory(const std::filesystem::path& folder);

// A lock file inside a working folder, held for as long as this object lives
// (and released by the system when the program ends, however it ends). Never
// inherited by a started process.
class FolderClaim {
public:
    FolderClaim() = default;
    // Claims `folder`; an unclaimed folder (nothing to hold) when the lock file
    // cannot be made, which only means it will not be removed by a later sweep.
    explicit FolderClaim(const std::filesystem::path& folder);
    ~FolderClaim();
    FolderClaim(FolderClaim&& other) noexcept;
    FolderClaim& operator=(FolderClaim&& other) noexcept;
    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    bool held() const;
    // Lets go of the lock (a folder is removed only after this on Windows).
    void release();

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

// The lock file's name inside a claimed folder.
inline constexpr const char* FOLDER_CLAIM_FILE_NAME = "owner.lock";

// Removes the folders "<parent>/<prefix>*" of the current user for which
// `abandoned` holds: real folders only (a link is never followed), never one of
// another user (a shared temporary folder holds theirs too). Returns the
// folders removed; a folder that could not be removed completely is not among them.
std::vector<std::filesystem::path> remove_own_folders_if(
    const std::filesystem::path& parent, const std::string& prefix,
    const std::function<bool(const std::filesystem::path&)>& abandoned);

// Removes every "<parent>/<prefix>*" folder of the current user whose claim no
// running process holds: what a program that was killed, or a system that was
// switched off, left behind. A folder without a lock file (one being created
// at this moment) is left alone. Returns how many were removed.
int remove_abandoned_private_directories(const std::filesystem::path& parent, const std::string& prefix);

}  // namespace pelora
