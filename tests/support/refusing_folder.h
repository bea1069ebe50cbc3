#pragma once
// Makes a folder refuse new entries and removals for as long as it lives:
// read-only for an ordinary user, immutable for root (whom permissions do not
// stop). `set` answers whether the file system could do it.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>
#include <utility>

namespace pelora::test {

class RefusingFolder {
public:
    explicit RefusingFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ~RefusingFolder() { set(false); }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool set(bool refuse) {
        namespace fs = std::filesystem;
        if (geteuid() != 0) {
            fs::permissions(folder_,
                            refuse ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
            return true;
        }
        const int descriptor = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0) return false;
        int flags = 0;
        bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
        flags = refuse ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(descriptor);
        return done;
    }

private:
    std::filesystem::path folder_;
};

}  // namespace pelora::test
