#include "platform/webdriver/private_directory.h"

#include <system_error>
#include <utility>

#include "app/file_io.h"
#include "app/path_text.h"

#ifdef _WIN32
#include <windows.h>

#include <random>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#endif

namespace pelora {
namespace fs = std::filesystem;

fs::path create_private_directory(const fs::path& parent, const std::string& prefix,
                                  FolderVisibility visibility) {
#ifdef _WIN32
    // A folder under the user's profile inherits an access list that admits the user alone.
    std::random_device random;
    const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 12; ++i) suffix += digits[random() % 36];
        const fs::path candidate = parent / path_from_utf8(prefix + suffix);
        std::error_code error;
        if (fs::create_directory(candidate, error)) {
            if (visibility == FolderVisibility::hidden) {
                const DWORD attributes = GetFileAttributesW(candidate.c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES)
                    SetFileAttributesW(candidate.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN);
            }
            return candidate;
        }
        if (error) throw fs::filesystem_error("cannot create a private folder", candidate, error);
    }
    throw fs::filesystem_error("cannot create a private folder", parent,
                               std::make_error_code(std::errc::file_exists));
#else
    (void)visibility;  // the leading "." of the prefix hides it
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot create a private folder", parent,
                                   std::error_code(errno, std::generic_category()));
    }
    return fs::path(pattern);
#endif
}

fs::path show_private_directory(const fs::path& folder) {
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        SetFileAttributesW(folder.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
    return folder;
#else
    const std::string name = path_to_utf8(folder.filename());
    if (!name.starts_with('.') || name.size() < 2) return folder;
    const fs::path shown = folder.parent_path() / path_from_utf8(name.substr(1));
    try {
        if (rename_without_replacing(folder, shown)) return shown;
    } catch (const fs::filesystem_error&) {
        // A folder that may not be renamed stays where it is, hidden.
    }
    return folder;
#endif
}

FolderClaim::FolderClaim(FolderClaim&& other) noexcept {
#ifdef _WIN32
    handle_ = std::exchange(other.handle_, nullptr);
#else
    descriptor_ = std::exchange(other.descriptor_, -1);
#endif
}

FolderClaim& FolderClaim::operator=(FolderClaim&& other) noexcept {
    if (this != &other) {
        release();
#ifdef _WIN32
        handle_ = std::exchange(other.handle_, nullptr);
#else
        descriptor_ = std::exchange(other.descriptor_, -1);
#endif
    }
    return *this;
}

FolderClaim::~FolderClaim() { release(); }

#ifdef _WIN32

FolderClaim::FolderClaim(const fs::path& folder) {
    // Opened without delete sharing: while it is open nobody can delete the file,
    // and that is how a later sweep tells a live folder from an abandoned one.
    // The handle is not inheritable, so a started driver never holds it.
    HANDLE file = CreateFileW((folder / FOLDER_CLAIM_FILE_NAME).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) handle_ = file;
}

bool FolderClaim::held() const { return handle_ != nullptr; }

void FolderClaim::release() {
    if (handle_ == nullptr) return;
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
}

namespace {
// True when the folder's lock file existed and nobody held it (it is gone now).
bool claim_abandoned(const fs::path& folder) {
    return DeleteFileW((folder / FOLDER_CLAIM_FILE_NAME).c_str()) != 0;
}
}  // namespace

#else

FolderClaim::FolderClaim(const fs::path& folder) {
    // Locked under a temporary name and only then given the name a sweep looks
    // for, so that no sweep can find the lock file before it is held.
    const fs::path pending = folder / (std::string(FOLDER_CLAIM_FILE_NAME) + ".new");
    const int descriptor = open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) return;
    if (flock(descriptor, LOCK_EX | LOCK_NB) != 0 ||
        rename(pending.c_str(), (folder / FOLDER_CLAIM_FILE_NAME).c_str()) != 0) {
        close(descriptor);
        unlink(pending.c_str());
        return;
    }
    descriptor_ = descriptor;
}

bool FolderClaim::held() const { return descriptor_ >= 0; }

void FolderClaim::release() {
    if (descriptor_ < 0) return;
    close(descriptor_);
    descriptor_ = -1;
}

namespace {
bool claim_abandoned(const fs::path& folder) {
    const int descriptor = open((folder / FOLDER_CLAIM_FILE_NAME).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0) return false;
    const bool abandoned = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    close(descriptor);
    return abandoned;
}
}  // namespace

#endif

std::vector<fs::path> remove_own_folders_if(const fs::path& parent, const std::string& prefix,
                                            const std::function<bool(const fs::path&)>& abandoned) {
    std::vector<fs::path> removed;
    std::error_code error;
    for (fs::directory_iterator entry(parent, error), end; !error && entry != end; entry.increment(error)) {
        if (!path_to_utf8(entry->path().filename()).starts_with(prefix)) continue;
        std::error_code status_error;
        if (!fs::is_directory(entry->symlink_status(status_error)) || status_error) continue;
#ifndef _WIN32
        struct stat info {};
        if (lstat(entry->path().c_str(), &info) != 0 || info.st_uid != geteuid()) continue;
#endif
        if (!abandoned(entry->path())) continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
        if (!fs::exists(fs::symlink_status(entry->path(), ignored))) removed.push_back(entry->path());
    }
    return removed;
}

int remove_abandoned_private_directories(const fs::path& parent, const std::string& prefix) {
    const auto removed = remove_own_folders_if(parent, prefix, [&](const fs::path& folder) {
        return path_to_utf8(folder.filename()).size() > prefix.size() && claim_abandoned(folder);
    });
    return static_cast<int>(removed.size());
}

}  // namespace pelora
