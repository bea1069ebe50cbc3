// A failed file operation told in Greek: the system's codes mapped to the five
// faults, the sentences naming the file, and the writers on a real full and
// read-only file system leaving nothing partial behind.
#include "app/file_fault.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "app/file_io.h"
#include "isolated_home.h"
#include "small_disk.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

// An empty optional marks a code that is no fault of the disk or file, such as EINVAL, or 0 for
// success. Callers then add no sentence about the file.
TEST(FileFault, MapsPosixAndWindowsCodes) {
    const std::pair<int, std::optional<FileFault>> posix[] = {
        {ENOSPC, FileFault::disk_full},
        {EDQUOT, FileFault::disk_full},
        {EROFS, FileFault::not_permitted},
        {EACCES, FileFault::not_permitted},
        {EPERM, FileFault::not_permitted},
        {ENOENT, FileFault::gone},
        {ENODEV, FileFault::gone},
        {ENXIO, FileFault::gone},
        {ENOMEDIUM, FileFault::gone},
        {ETXTBSY, FileFault::held_open},
        {EBUSY, FileFault::held_open},
        {EIO, FileFault::io_error},
        {EINVAL, std::nullopt},
        {EEXIST, std::nullopt},
        {0, std::nullopt},
    };
    // Each number goes through both entry points, the bare errno and an error_code of the generic
    // category, which must agree.
    for (const auto& [value, fault] : posix) {
        EXPECT_EQ(file_fault_of_errno(value), fault) << value;
        EXPECT_EQ(file_fault_of(std::error_code(value, std::generic_category())), fault) << value;
    }
    // The codes are plain numbers, so the Windows mapping can be tested without Windows headers.
    const std::pair<unsigned long, std::optional<FileFault>> windows[] = {
        {112, FileFault::disk_full},     // ERROR_DISK_FULL
        {39, FileFault::disk_full},      // ERROR_HANDLE_DISK_FULL
        {1295, FileFault::disk_full},    // ERROR_DISK_QUOTA_EXCEEDED
        {5, FileFault::not_permitted},   // ERROR_ACCESS_DENIED
        {19, FileFault::not_permitted},  // ERROR_WRITE_PROTECT
        {3, FileFault::gone},            // ERROR_PATH_NOT_FOUND
        {21, FileFault::gone},           // ERROR_NOT_READY
        {1167, FileFault::gone},         // ERROR_DEVICE_NOT_CONNECTED
        {32, FileFault::held_open},      // ERROR_SHARING_VIOLATION
        {33, FileFault::held_open},      // ERROR_LOCK_VIOLATION
        {1224, FileFault::held_open},    // ERROR_USER_MAPPED_FILE
        {23, FileFault::io_error},       // ERROR_CRC
        {1117, FileFault::io_error},     // ERROR_IO_DEVICE
        {80, std::nullopt},              // ERROR_FILE_EXISTS: a name taken is no fault
        {87, std::nullopt},              // ERROR_INVALID_PARAMETER
    };
    for (const auto& [code, fault] : windows) EXPECT_EQ(file_fault_of_windows_error(code), fault) << code;
}

// A full disk, a file held open and an I/O error name the file itself. A refused write and a
// vanished location name the parent folder, since that is what the user has to change or
// reconnect.
TEST(FileFault, MessagesNameTheFileOrItsFolder) {
    // The u8 literal fixes the encoding of the Greek path, whatever the locale of the machine.
    const fs::path file = fs::path(u8"/media/ΣΤΙΚΑΚΙ/αντίγραφα/Harnelo.tqprofilebackup");
    EXPECT_EQ(file_fault_message(FileFault::disk_full, file),
              "Δεν υπάρχει αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο "
              "«/media/ΣΤΙΚΑΚΙ/αντίγραφα/Harnelo.tqprofilebackup».");
    EXPECT_EQ(file_fault_message(FileFault::not_permitted, file),
              "Δεν επιτρέπεται η εγγραφή στον φάκελο «/media/ΣΤΙΚΑΚΙ/αντίγραφα».");
    EXPECT_EQ(
        file_fault_message(FileFault::gone, file),
        "Ο φάκελος «/media/ΣΤΙΚΑΚΙ/αντίγραφα» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.");
    EXPECT_EQ(file_fault_message(FileFault::held_open, file),
              "Το αρχείο «/media/ΣΤΙΚΑΚΙ/αντίγραφα/Harnelo.tqprofilebackup» είναι ανοιχτό σε άλλο πρόγραμμα. "
              "Κλείστε το και δοκιμάστε ξανά.");
    EXPECT_EQ(file_fault_message(FileFault::io_error, file),
              "Σφάλμα ανάγνωσης ή εγγραφής στον δίσκο για το αρχείο "
              "«/media/ΣΤΙΚΑΚΙ/αντίγραφα/Harnelo.tqprofilebackup».");
}

TEST(FileFault, IsFoundInsideAnotherErrorAndItsCodeGoesToTheLog) {
    const fs::path shown = "/media/usb/backup.tqprofilebackup";
    try {
        try {
            // The code sits in the inner error, together with the temporary file's name; the
            // runtime_error wrapped around it has neither. The fault is found only by walking down
            // the nested exceptions.
            throw fs::filesystem_error("cannot write", "/media/usb/.backup.tmp",
                                       std::error_code(ENOSPC, std::generic_category()));
        } catch (...) {
            std::throw_with_nested(std::runtime_error("the export failed"));
        }
    } catch (const std::exception& failure) {
        const auto fault = describe_file_fault(failure, shown);
        // Stops here when nothing was found, as the lines below dereference the optional.
        ASSERT_TRUE(fault);
        EXPECT_EQ(fault->message,
                  file_fault_message(FileFault::disk_full, shown));  // never the temporary file
        // 28 is the value of ENOSPC on Linux and the words are the system's own text, so this
        // expectation is tied to that platform.
        EXPECT_EQ(fault->system_code, "errno 28: No space left on device");
        EXPECT_EQ(with_system_code("Μήνυμα.", fault->system_code),
                  "Μήνυμα. [errno 28: No space left on device]");
        // The sentence for the user gets the fault's message but not the code, which
        // with_system_code adds separately.
        EXPECT_EQ(with_file_fault("Δεν αποθηκεύτηκε.", failure, shown),
                  "Δεν αποθηκεύτηκε. " + file_fault_message(FileFault::disk_full, shown));
    }
    // Without a system code anywhere in the chain there is no fault, the given sentence comes back
    // unchanged and the code text is empty.
    EXPECT_FALSE(describe_file_fault(std::runtime_error("no code"), shown));
    EXPECT_EQ(with_file_fault("Δεν αποθηκεύτηκε.", std::runtime_error("x"), shown), "Δεν αποθηκεύτηκε.");
    EXPECT_EQ(system_code_text(std::runtime_error("no code")), "");
}

// The fault of a writer's failure, or nothing when it did not fail.
template <class Write>
std::optional<FileFault> fault_of(Write write) {
    // filesystem_error derives from system_error, so both are caught here. An exception of another
    // type passes through and fails the calling test.
    try {
        write();
    } catch (const std::system_error& failure) {
        const auto fault = file_fault_of(failure.code());
        // An unmapped code would return an empty optional, just as a successful write does, so it
        // is reported as a failure of its own.
        if (!fault) ADD_FAILURE() << failure.what();
        return fault;
    }
    return std::nullopt;
}

TEST(FileFaultOnARealDisk, AFullOrReadOnlyDiskLeavesTheOldFileAndNoTemporary) {
    test::TemporaryDirectory home;
    test::SmallDisk disk;
    // mount() returns the reason it could not mount, or an empty string on success. Where mounting
    // is not possible the test is skipped with that reason.
    if (const std::string why = disk.mount(home / "stick", 256); !why.empty()) GTEST_SKIP() << why;
    const fs::path target = disk.folder() / "backup.tqprofilebackup";
    const fs::path temporary = disk.folder() / ".backup.tqprofilebackup.1234.tmp";
    // Puts the old backup in place while there is room; the failed writes below must leave exactly
    // these bytes.
    write_file_replacing(target, temporary, "old backup");
    // Must exceed what the small disk can hold: this is 409,600 bytes, and the streamed write
    // below comes to 100 * 8192 = 819,200.
    const std::string large(400 * 1024, 'x');

    EXPECT_EQ(fault_of([&] { write_file_replacing(target, temporary, large); }), FileFault::disk_full);
    EXPECT_EQ(fault_of([&] {
                  // The callback does not look at the stream's state, so noticing that the output
                  // failed is left to write_file_replacing.
                  write_file_replacing(target, temporary, [&](std::ostream& out) {
                      for (int piece = 0; piece < 100; ++piece) out << std::string(8192, 'y');
                  });
              }),
              FileFault::disk_full);
    EXPECT_EQ(fault_of([&] { write_new_file(disk.folder() / "document.pdf", large); }), FileFault::disk_full);
    // Checked after three failed writes: the target is intact, and neither the temporary file nor
    // a partial document.pdf remains.
    EXPECT_EQ(test::read_file_bytes(target), "old backup");
    EXPECT_FALSE(fs::exists(temporary));
    EXPECT_FALSE(fs::exists(disk.folder() / "document.pdf"));

    // An assertion, because on a disk that is still writable the next two writes would succeed and
    // replace the backup.
    ASSERT_TRUE(disk.set_read_only(true));
    EXPECT_EQ(fault_of([&] { write_file_replacing(target, temporary, "new"); }), FileFault::not_permitted);
    EXPECT_EQ(fault_of([&] { write_new_file(disk.folder() / "document.pdf", "%PDF-"); }),
              FileFault::not_permitted);
    EXPECT_EQ(test::read_file_bytes(target), "old backup");
    ASSERT_TRUE(disk.set_read_only(false));

    // A folder that is gone (a stick taken out and its folder with it).
    disk.unmount();
    // Unmounting can leave an ordinary folder at the mount point, where the write would succeed.
    // Removing it makes the parent folder truly missing.
    fs::remove_all(home / "stick");
    EXPECT_EQ(fault_of([&] { write_new_file(home / "stick/document.pdf", "%PDF-"); }), FileFault::gone);
}

// Sets aside two files of the same name in quick succession, the case in which a dated name could
// collide.
TEST(SetAsideDamagedFile, KeepsTheFileUnderADatedNameNeverReplacingOne) {
    test::TemporaryDirectory folder;
    test::write_file(folder / "window_state.json", "{\"x\": 1");
    const fs::path first = set_aside_damaged_file(folder / "window_state.json");
    // The first call moved the file away, so this creates a new one under the original name.
    test::write_file(folder / "window_state.json", "second");
    const fs::path second = set_aside_damaged_file(folder / "window_state.json");

    EXPECT_FALSE(fs::exists(folder / "window_state.json"));
    EXPECT_EQ(first.parent_path(), folder.path());
    const std::string name = first.filename().string();
    // The date goes between stem and extension, and just the "20" of the year is fixed, so the
    // test does not depend on the day it runs.
    EXPECT_TRUE(name.starts_with("window_state.damaged-20") && name.ends_with(".json")) << name;
    EXPECT_EQ(test::read_file_bytes(first), "{\"x\": 1");
    EXPECT_NE(first, second);
    // Together with the check of the first copy, this shows that the second move did not overwrite
    // it.
    EXPECT_EQ(test::read_file_bytes(second), "second");
}

}  // namespace
}  // namespace pelora
