#include "app/file_io.h"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace pelora {
namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// Data, or a folder's new names, on the disk before the next step relies on
// them: a power cut after the rename must not leave an empty file behind.
void sync_to_disk(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const std::error_code error(errno, std::generic_category());
        if (fd >= 0) ::close(fd);
        throw fs::filesystem_error("cannot sync", path, error);
    }
    ::close(fd);
}
#endif

}  // namespace

void write_file_replacing(const fs::path& target, const fs::path& temporary, std::string_view content) {
    write_file_replacing(target, temporary, [content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    });
}

void write_file_replacing(const fs::path& target, const fs::path& temporary,
                          const std::function<void(std::ostream&)>& write) {
    try {
        std::ofstream out;
        out.exceptions(std::ios::failbit | std::ios::badbit);
        out.open(temporary, std::ios::binary | std::ios::trunc);
        write(out);
        out.flush();
        out.close();
#ifndef _WIN32
        sync_to_disk(temporary, O_RDONLY);
#endif
        fs::rename(temporary, target);
#ifndef _WIN32
        sync_to_disk(target.has_parent_path() ? target.parent_path() : fs::path("."), O_RDONLY | O_DIRECTORY);
#endif
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void write_new_file(const fs::path& target, std::string_view content) {
#ifdef _WIN32
    HANDLE file =
        CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw fs::filesystem_error("cannot create", target,
                                   std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    }
    bool written = true;
    std::size_t offset = 0;
    while (written && offset < content.size()) {
        DWORD done = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size() - offset, 1u << 30));
        written = WriteFile(file, content.data() + offset, chunk, &done, nullptr) != 0;
        offset += done;
    }
    const DWORD failure = written ? 0 : GetLastError();
    CloseHandle(file);
    if (!written) {
        DeleteFileW(target.c_str());
        throw fs::filesystem_error("cannot write", target,
                                   std::error_code(static_cast<int>(failure), std::system_category()));
    }
#else
    // O_EXCL with O_CREAT also refuses a dangling link of that name.
    const int file = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (file < 0)
        throw fs::filesystem_error("cannot create", target, std::error_code(errno, std::generic_category()));
    std::size_t offset = 0;
    int failure = 0;
    while (offset < content.size()) {
        const ssize_t done = write(file, content.data() + offset, content.size() - offset);
        if (done < 0) {
            if (errno == EINTR) continue;
            failure = errno;
            break;
        }
        offset += static_cast<std::size_t>(done);
    }
    if (close(file) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        unlink(target.c_str());
        throw fs::filesystem_error("cannot write", target, std::error_code(failure, std::generic_category()));
    }
#endif
}

bool rename_without_replacing(const fs::path& source, const fs::path& target) {
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD failure = GetLastError();
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return false;
    throw fs::filesystem_error("cannot move", source, target,
                               std::error_code(static_cast<int>(failure), std::system_category()));
#else
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw fs::filesystem_error("cannot move", source, target,
                                   std::error_code(errno, std::generic_category()));
    }
    // A file system without the no-replace rename: a hard link never replaces either.
    if (::link(source.c_str(), target.c_str()) != 0) {
        if (errno == EEXIST) return false;
        throw fs::filesystem_error("cannot move", source, target,
                                   std::error_code(errno, std::generic_category()));
    }
    ::unlink(source.c_str());
    return true;
#endif
}

fs::path numbered_path(const fs::path& path, int index) {
    if (index == 0) return path;
    std::u8string name = path.stem().u8string();
    const std::string number = " (" + std::to_string(index) + ")";
    name.append(number.begin(), number.end());
    name += path.extension().u8string();
    return path.parent_path() / fs::path(name);
}

std::optional<fs::path> rename_to_free_name(const fs::path& source, const fs::path& target, int last_index) {
    for (int index = 0; index <= last_index; ++index) {
        const fs::path candidate = numbered_path(target, index);
        if (rename_without_replacing(source, candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> read_file_prefix(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(count, '\0');
    in.read(data.data(), static_cast<std::streamsize>(count));
    if (in.bad()) return std::nullopt;
    data.resize(static_cast<std::size_t>(in.gcount()));
    return data;
}

std::optional<std::string> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    // Read at once as far as the size goes (character by character, a file
    // of 100 MB takes a third of a second); the size is only a hint, as the
    // file may change meanwhile.
    std::error_code error;
    const std::uintmax_t expected = fs::file_size(path, error);
    if (!error && expected > 0 && expected < data.max_size()) {
        data.resize(static_cast<std::size_t>(expected));
        in.read(data.data(), static_cast<std::streamsize>(expected));
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in) data.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace pelora
