/*
 * Writes, moves and reads whole files, keeping the system's reason for a failure. Replacing a file
 * runs in a fixed order: FileSink fills a temporary file, finish() brings it to the disk and
 * closes it, and replace_file moves it over the target. The other writing and moving functions
 * refuse a name that exists, and the numbered names build on that refusal to find a free one. File
 * errors in writing and moving are thrown as filesystem_error, while the readers return nothing.
 */
#include "app/file_io.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <ostream>
#include <streambuf>
#include <system_error>
#include <vector>

#include "app/local_time.h"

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
    // O_CLOEXEC keeps the descriptor from being passed on to a program that this one starts.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // Taken before close, which may set errno itself.
        const std::error_code error(errno, std::generic_category());
        if (fd >= 0) ::close(fd);
        throw fs::filesystem_error("cannot sync", path, error);
    }
    ::close(fd);
}
#endif

// The bytes of an output stream written straight to a new file, keeping the
// system's error code of a failed write (a file stream keeps only that it failed).
class FileSink : public std::streambuf {
public:
    // A temporary file left from an earlier run is emptied and used again. On Windows the share
    // mode 0 keeps others from opening the file while it is written. If opening throws, the
    // destructor does not run, and there is nothing to close.
    explicit FileSink(const fs::path& path) : path_(path), buffer_(BUFFER_BYTES) {
#ifdef _WIN32
        handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) throw fs::filesystem_error("cannot create", path, last_error());
#else
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd_ < 0) throw fs::filesystem_error("cannot create", path, last_error());
#endif
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    // Closes without writing out the buffer, so a file is complete only after finish(); after an
    // exception the rest is dropped.
    ~FileSink() override { close_file(); }
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // The code of the first failed write, empty until then; write_file_replacing reads it when the
    // stream reports a failure.
    const std::error_code& failure() const { return failure_; }

    // Everything written, on the disk, and the file closed; throws on failure.
    void finish() {
        // Buffer, disk, close, in this order: each step can be the first to report that the data
        // did not arrive.
        if (sync() != 0) throw fs::filesystem_error("cannot write", path_, failure_);
#ifdef _WIN32
        if (!FlushFileBuffers(handle_)) failure_ = last_error();
#else
        if (::fsync(fd_) != 0) failure_ = last_error();
#endif
        // The file is closed even when the flush has failed, and the earlier error is kept as the
        // one to report.
        if (!close_file() && !failure_) failure_ = last_error();
        if (failure_) throw fs::filesystem_error("cannot write", path_, failure_);
    }

protected:
    // Called when the buffer is full. Once sync has emptied it there is room for `ch`; an eof
    // argument asks for the emptying alone, and not_eof then returns a value that does not read as
    // failure.
    int_type overflow(int_type ch) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    // Also what a flush of the stream ends in. It hands the bytes to the system but does not wait
    // for the disk, which finish() does. After a failure the buffer keeps its content.
    int sync() override {
        const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
        if (pending > 0 && !write_out(pbase(), pending)) return -1;
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return 0;
    }

private:
    static constexpr std::size_t BUFFER_BYTES = 1 << 16;

    // To be called right after the failing call, since a later system call may overwrite the
    // value.
    static std::error_code last_error() {
#ifdef _WIN32
        return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
        return std::error_code(errno, std::generic_category());
#endif
    }

    bool write_out(const char* data, std::size_t size) {
        // After one failure nothing more is written, so the first reason stays and no later piece
        // lands behind a gap.
        if (failure_) return false;
        while (size > 0) {
#ifdef _WIN32
            DWORD done = 0;
            // WriteFile takes a 32-bit count, so larger data goes in pieces of at most 1 GiB; 3
            // GiB need at least three rounds.
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
            if (!WriteFile(handle_, data, chunk, &done, nullptr)) {
                failure_ = last_error();
                return false;
            }
#else
            const ssize_t done = ::write(fd_, data, size);
            if (done < 0) {
                // A signal came before anything was written; this is no failure, and the same
                // bytes are tried again.
                if (errno == EINTR) continue;
                failure_ = last_error();
                return false;
            }
#endif
            // A write may take less than it was given: with 60 of 100 bytes done, the next round
            // starts at byte 60 with 40 left.
            data += done;
            size -= static_cast<std::size_t>(done);
        }
        return true;
    }

    bool close_file() {
#ifdef _WIN32
        // The invalid value marks a closed file, so the destructor after finish() does nothing. A
        // second close could hit another file that has since been given the same handle or
        // descriptor.
        if (handle_ == INVALID_HANDLE_VALUE) return true;
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
#else
        if (fd_ < 0) return true;
        const bool closed = ::close(fd_) == 0;
        fd_ = -1;
#endif
        return closed;
    }

    fs::path path_;
    std::vector<char> buffer_;
    std::error_code failure_;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    int fd_ = -1;
#endif
};

// Moves `temporary` over `target` in one step, replacing it.
void replace_file(const fs::path& temporary, const fs::path& target) {
#ifdef _WIN32
    // With MOVEFILE_WRITE_THROUGH the call returns after the move has reached the disk; the POSIX
    // path syncs the folder for this instead.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Kept before the probe below, which sets the last error anew.
        DWORD failure = GetLastError();
        if (failure == ERROR_ACCESS_DENIED) {
            // A target that another program holds open is refused as access
            // denied; whether it is held shows when it is opened for deletion.
            HANDLE probe =
                CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            // If the probe opens, nobody holds the target against deletion, and access denied
            // stays the reason. Otherwise the sharing violation lets file_fault_of answer
            // held_open instead of not_permitted.
            if (probe != INVALID_HANDLE_VALUE)
                CloseHandle(probe);
            else if (GetLastError() == ERROR_SHARING_VIOLATION)
                failure = ERROR_SHARING_VIOLATION;
        }
        throw fs::filesystem_error("cannot replace", temporary, target,
                                   std::error_code(static_cast<int>(failure), std::system_category()));
    }
#else
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        throw fs::filesystem_error("cannot replace", temporary, target,
                                   std::error_code(errno, std::generic_category()));
    }
#endif
}

}  // namespace

void write_file_replacing(const fs::path& target, const fs::path& temporary, std::string_view content) {
    write_file_replacing(target, temporary, [content](std::ostream& out) {
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
    });
}

void write_file_replacing(const fs::path& target, const fs::path& temporary,
                          const std::function<void(std::ostream&)>& write) {
    // The sink lives inside this block, so its file is closed before the handler below removes it.
    try {
        FileSink sink(temporary);
        std::ostream out(&sink);
        // A failed write throws out of `write` at once, instead of letting it produce the rest for
        // nothing.
        out.exceptions(std::ios::failbit | std::ios::badbit);
        try {
            write(out);
            out.flush();
        } catch (const std::ios_base::failure&) {
            // The system's own reason (a full disk, a stick taken out), not the stream's.
            if (sink.failure()) throw fs::filesystem_error("cannot write", temporary, sink.failure());
            // The sink has no error of its own, so the failure came from elsewhere, such as the
            // callback, and goes on unchanged.
            throw;
        }
        // The data must be on the disk and the file closed before the rename; on Windows the open
        // handle would also block the move.
        sink.finish();
        replace_file(temporary, target);
#ifndef _WIN32
        // The new name is an entry in the folder, which needs its own sync; a bare file name
        // stands in the current folder. If this throws, the target already has the new content.
        sync_to_disk(target.has_parent_path() ? target.parent_path() : fs::path("."), O_RDONLY | O_DIRECTORY);
#endif
    } catch (...) {
        // The form that does not throw, so a removal that fails or finds no file cannot hide the
        // original exception.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

void write_new_file(const fs::path& target, std::string_view content) {
#ifdef _WIN32
    // CREATE_NEW makes the check for an existing name and the creation one step, so no other
    // program can slip in between.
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
    // Read before CloseHandle, which may change it.
    const DWORD failure = written ? 0 : GetLastError();
    CloseHandle(file);
    if (!written) {
        // After closing, because the handle was opened without sharing and would block the
        // deletion.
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
    // Closing can report a late write error; one from the loop above takes precedence.
    if (close(file) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        // O_EXCL has made sure that this call created the file, so no earlier file of that name is
        // removed.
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
    // A taken name is an expected answer, given as false so that rename_to_free_name can try the
    // next one; other failures are thrown.
    if (failure == ERROR_ALREADY_EXISTS || failure == ERROR_FILE_EXISTS) return false;
    throw fs::filesystem_error("cannot move", source, target,
                               std::error_code(static_cast<int>(failure), std::system_category()));
#else
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) return false;
    // These three values mean that the no-replace rename is not supported, and the hard link below
    // is tried. Others, such as EXDEV for a target on another file system, are real failures.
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

// "form.pdf" with index 2 gives "form (2).pdf", and index 0 the path as it is. Just the last
// extension counts: "a.tar.gz" with 1 gives "a.tar (1).gz".
fs::path numbered_path(const fs::path& path, int index) {
    if (index == 0) return path;
    std::u8string name = path.stem().u8string();
    const std::string number = " (" + std::to_string(index) + ")";
    name.append(number.begin(), number.end());
    name += path.extension().u8string();
    return path.parent_path() / fs::path(name);
}

// Each try is the rename itself, not a look beforehand, so two programs cannot both take the same
// free name. A last_index of 99 allows 100 names, the plain one included; a negative one allows
// none.
std::optional<fs::path> rename_to_free_name(const fs::path& source, const fs::path& target, int last_index) {
    for (int index = 0; index <= last_index; ++index) {
        const fs::path candidate = numbered_path(target, index);
        if (rename_without_replacing(source, candidate)) return candidate;
    }
    return std::nullopt;
}

fs::path set_aside_damaged_file(const fs::path& file) {
    const std::tm local = current_local_tm();
    // The stamp takes 9 + 10 + 1 + 6 = 26 characters and a terminating zero, which fits into 32.
    char stamp[32];
    std::strftime(stamp, sizeof stamp, ".damaged-%Y-%m-%d-%H%M%S", &local);
    std::u8string name = file.stem().u8string();
    name.append(reinterpret_cast<const char8_t*>(stamp));
    name += file.extension().u8string();
    const fs::path aside = file.parent_path() / fs::path(name);
    // A second file set aside within the same second meets a taken name and gets a number.
    if (const auto moved = rename_to_free_name(file, aside, 99)) return *moved;
    throw fs::filesystem_error("no free name", file, aside, std::make_error_code(std::errc::file_exists));
}

std::optional<std::string> read_file_prefix(const fs::path& path, std::size_t count) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data(count, '\0');
    in.read(data.data(), static_cast<std::streamsize>(count));
    // A file shorter than `count` sets the end and fail flags but not bad, so it counts as success
    // and is cut to the bytes read.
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
    // A size of 0 skips this step and leaves the reading to the append below, as some special
    // files report 0 although they have content.
    if (!error && expected > 0 && expected < data.max_size()) {
        data.resize(static_cast<std::size_t>(expected));
        in.read(data.data(), static_cast<std::streamsize>(expected));
        // If the file has shrunk since, this drops the zero bytes that were not filled.
        data.resize(static_cast<std::size_t>(in.gcount()));
    }
    // After a full read the stream is still good, and whatever the file has gained is added. After
    // a short read it has failed, and there is nothing more to fetch.
    if (in) data.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace pelora
