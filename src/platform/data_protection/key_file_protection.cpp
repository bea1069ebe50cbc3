/*
 * Seals byte strings with AES-256-GCM under a key held in a file. Both functions of a pair share
 * one KeyFileCipher, which loads the key on first use and keeps it in memory. Protect may create
 * the key file; unprotect only reads it. A new key is written to a temporary file, linked into
 * place and then read back through the same checks as an old one, so processes that race end up
 * with the same key. Failures leave the pair as CredentialStoreError.
 */
#include "platform/data_protection/key_file_protection.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "app/errors.h"
#include "app/paths.h"
#include "app/program_folders.h"
#include "platform/data_protection/aes_gcm.h"
#include "platform/secure_memory.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr const char* PROTECT_FAILED = "Τα Windows δεν μπόρεσαν να κρυπτογραφήσουν τους κωδικούς.";
constexpr const char* UNPROTECT_FAILED = "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.";
// Version byte plus nonce, 1 + 12 = 13, so the ciphertext starts at offset 13. A 5-byte secret
// becomes 13 + 5 + 16 = 34 bytes.
constexpr std::size_t BLOB_HEADER_BYTES = 1 + AES_GCM_NONCE_BYTES;

// The text without its closing zero. The tag covers it, so changing the text makes existing blobs
// impossible to open.
std::span<const std::uint8_t> description_bytes() {
    return {reinterpret_cast<const std::uint8_t*>(PROTECTION_DESCRIPTION), std::strlen(PROTECTION_DESCRIPTION)};
}

#ifndef _WIN32

// Call directly after the failed system call, before anything else can change errno.
[[noreturn]] void fail_with_errno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Closes a descriptor on every path out.
class FileDescriptor {
public:
    // Takes ownership of the descriptor. A negative one is allowed, so callers can wrap the result
    // of open first and test it afterwards.
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// One read may return fewer bytes than asked for, say 20 and then 12, so it loops until all have
// arrived. An interrupted call is repeated; end of file before the count is an error.
void read_exactly(int fd, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) fail_with_errno("cannot read the key file");
        if (got == 0) throw std::runtime_error("the key file is shorter than a key");
        done += static_cast<std::size_t>(got);
    }
}

void write_exactly(int fd, const std::uint8_t* data, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t put = ::write(fd, data + done, count - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) fail_with_errno("cannot write the key file");
        done += static_cast<std::size_t>(put);
    }
}

// Syncing a file does not by itself make its name durable; the folder entry needs an fsync of its
// own.
void sync_folder(const fs::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0) fail_with_errno("cannot sync the key file's folder");
}

// Reads the key, or returns false when the file does not exist. A file that
// someone else could have read or replaced is refused rather than trusted.
bool read_key_file(const fs::path& path, std::array<std::uint8_t, AES_GCM_KEY_BYTES>& key) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        // Only a missing file returns false. Any other failure throws, so an existing key that
        // cannot be opened does not lead on to creating one.
        if (errno == ENOENT) return false;
        fail_with_errno("cannot open the key file");
    }
    struct stat status {};
    // Examined through the open descriptor, not the path, so the file checked is the very file
    // read.
    if (::fstat(fd.get(), &status) != 0) fail_with_errno("cannot examine the key file");
    if (!S_ISREG(status.st_mode)) throw std::runtime_error("the key file is not a regular file");
    if (status.st_uid != ::geteuid()) throw std::runtime_error("the key file belongs to another user");
    // No group or other bit may be set: 0600 and 0400 pass, 0640 is refused.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw std::runtime_error("the key file is open to other users");
    if (status.st_size != static_cast<off_t>(AES_GCM_KEY_BYTES))
        throw std::runtime_error("the key file does not hold one key");
    read_exactly(fd.get(), key.data(), key.size());
    return true;
}

// Writes a new random key to a private temporary file and links it into
// place, which fails when the key file appeared meanwhile: then that key wins.
void create_key_file(const fs::path& path) {
    const fs::path folder = path.parent_path();
    // Only a folder made here gets mode 0700; one that exists keeps its permissions.
    if (!fs::exists(folder)) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    std::string hidden_name = path.filename().string();
    hidden_name.insert(hidden_name.begin(), '.');
    hidden_name.append("-XXXXXX");
    // mkstemp replaces the six X's inside this string, so the temporary name is known only after
    // the call. It lies in the key's own folder because a hard link cannot cross file systems.
    std::string pattern = (folder / hidden_name).string();
    FileDescriptor fd(::mkstemp(pattern.data()));  // mode 0600
    if (fd.get() < 0) fail_with_errno("cannot create the key file");
    const fs::path temporary = pattern;
    std::vector<std::uint8_t> key = secure_random_bytes(AES_GCM_KEY_BYTES);
    // Declared after the vector and so destroyed before it, while the bytes are still there to
    // wipe.
    WipedOnExit wipe_key(key);
    try {
        if (::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0) fail_with_errno("cannot protect the key file");
        write_exactly(fd.get(), key.data(), key.size());
        // The contents must reach the disk before the link gives them their final name, or a power
        // cut could leave that name on an incomplete key.
        if (::fsync(fd.get()) != 0) fail_with_errno("cannot write the key file");
        if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
            fail_with_errno("cannot place the key file");
        // The new name lives in the folder: until the folder reaches the disk,
        // a power cut may keep a database sealed under a key that is gone.
        sync_folder(folder);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    ::unlink(temporary.c_str());
}

#endif  // !_WIN32

// The mutex covers loading. Once loaded_ is set, key_ no longer changes until destruction, so the
// span that key() returns can be used outside the lock, as long as the object lives.
class KeyFileCipher {
public:
    explicit KeyFileCipher(fs::path path) : path_(std::move(path)) {}
    ~KeyFileCipher() { secure_wipe(key_.data(), key_.size()); }
    KeyFileCipher(const KeyFileCipher&) = delete;
    KeyFileCipher& operator=(const KeyFileCipher&) = delete;

    Bytes protect(std::span<const std::uint8_t> data) {
        try {
            // A fresh nonce for each call, so protecting the same data twice gives different
            // blobs.
            const auto nonce = secure_random_bytes(AES_GCM_NONCE_BYTES);
            const auto sealed = aes_256_gcm_encrypt(key(true), nonce, description_bytes(), data);
            Bytes blob;
            blob.reserve(BLOB_HEADER_BYTES + sealed.size());
            blob.push_back(KEY_FILE_BLOB_VERSION);
            blob.insert(blob.end(), nonce.begin(), nonce.end());
            blob.insert(blob.end(), sealed.begin(), sealed.end());
            return blob;
        } catch (...) {
            // The cause stays attached as the nested exception.
            std::throw_with_nested(CredentialStoreError(PROTECT_FAILED));
        }
    }

    Bytes unprotect(std::span<const std::uint8_t> blob) {
        std::optional<Bytes> plaintext;
        try {
            // The shortest blob accepted is 13 + 16 = 29 bytes, which keeps both subspans below
            // within bounds.
            if (blob.size() < BLOB_HEADER_BYTES + AES_GCM_TAG_BYTES || blob[0] != KEY_FILE_BLOB_VERSION)
                throw std::runtime_error("not a protected blob");
            // Never creates a key here: a new one could not open a blob sealed under another.
            plaintext = aes_256_gcm_decrypt(key(false), blob.subspan(1, AES_GCM_NONCE_BYTES), description_bytes(),
                                            blob.subspan(BLOB_HEADER_BYTES));
        } catch (...) {
            std::throw_with_nested(CredentialStoreError(UNPROTECT_FAILED));
        }
        // A tag that does not match arrives as an empty result, not an exception, so this error
        // has no nested cause.
        if (!plaintext) throw CredentialStoreError(UNPROTECT_FAILED);
        return std::move(*plaintext);
    }

private:
    std::span<const std::uint8_t> key(bool create_when_missing) {
        std::lock_guard lock(mutex_);
        if (loaded_) return key_;
#ifdef _WIN32
        (void)create_when_missing;
        throw std::runtime_error("key-file protection is not used on Windows");
#else
        if (!read_key_file(path_, key_)) {
            if (!create_when_missing) throw std::runtime_error("no key file");
            create_key_file(path_);
            // Reads by path again instead of using the key just generated, since another process
            // may have placed its own first.
            if (!read_key_file(path_, key_)) throw std::runtime_error("the key file vanished");
        }
        // Set only after a complete read, so a failed attempt is tried again on the next call.
        loaded_ = true;
        return key_;
#endif
    }

    const fs::path path_;
    std::mutex mutex_;
    bool loaded_ = false;
    std::array<std::uint8_t, AES_GCM_KEY_BYTES> key_{};
};

}  // namespace

fs::path default_protection_key_path() {
    return configuration_directory() / DATA_FOLDER_NAME / KEY_FILE_NAME;
}

ProtectionPair key_file_protection_pair(const fs::path& key_path) {
    // Shared because std::function needs copyable targets and the cipher cannot be copied. All
    // copies of the pair thus use one loaded key, and the file is not touched until the first
    // protect or unprotect.
    auto cipher = std::make_shared<KeyFileCipher>(key_path);
    return ProtectionPair{
        [cipher](std::span<const std::uint8_t> data) { return cipher->protect(data); },
        [cipher](std::span<const std::uint8_t> blob) { return cipher->unprotect(blob); },
    };
}

}  // namespace pelora
