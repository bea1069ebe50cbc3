#pragma once
// A real, tiny file system for the tests of full and read-only disks: a tmpfs
// of a few hundred kilobytes mounted on a folder for as long as the object
// lives. Mounting needs root (CI and this machine run the tests as root);
// elsewhere `mount` answers why not, for GTEST_SKIP.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace pelora::test {

class SmallDisk {
public:
    SmallDisk() = default;
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    // Mounts a tmpfs of `kilobytes` on `folder` (created); empty when mounted,
    // else the reason the test is skipped.
    std::string mount(const std::filesystem::path& folder, int kilobytes) {
        if (::geteuid() != 0) return "mounting a small file system needs root";
        std::filesystem::create_directories(folder);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            return std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        folder_ = folder;
        return {};
    }

    const std::filesystem::path& folder() const { return folder_; }

    // Takes every byte that is left but `keep` (rounded to the file system's
    // pages), in a file of its own that release() removes.
    void fill(std::uintmax_t keep = 0) {
        const std::filesystem::path filler = folder_ / ".filler";
        {
            std::ofstream out(filler, std::ios::binary | std::ios::app);
            const std::vector<char> block(4096, 'f');
            while (out.write(block.data(), static_cast<std::streamsize>(block.size())) && out.flush()) {
            }
        }
        const std::uintmax_t size = std::filesystem::file_size(filler);
        std::filesystem::resize_file(filler, size > keep ? size - keep : 0);
    }
    void release() {
        std::error_code ignored;
        std::filesystem::remove(folder_ / ".filler", ignored);
    }

    // Read-only from now on (a write-protected stick), or writable again.
    bool set_read_only(bool read_only) {
        const unsigned long flags = MS_REMOUNT | (read_only ? MS_RDONLY : 0);
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", flags, nullptr) == 0;
    }

    // The stick is taken out: the file system goes, the folder stays empty.
    void unmount() {
        if (folder_.empty()) return;
        ::umount2(folder_.c_str(), MNT_DETACH);
        folder_.clear();
    }

private:
    std::filesystem::path folder_;
};

}  // namespace pelora::test
