// The Windows side of the file faults: the writers' real failures carry
// GetLastError() codes, which map to the Greek messages. A file held open
// without sharing (a PDF viewer, a backup opened elsewhere) and then replaced,
// a file written into a folder that is gone, and the code table itself.
#include <filesystem>
#include <string>
#include <system_error>

#include "app/file_fault.h"
#include "app/file_io.h"
#include "app/path_text.h"
#include "windows_check.h"

namespace fs = std::filesystem;
using namespace pelora;
using namespace pelora_windows_check;

namespace {

std::string read_back(const fs::path& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "(cannot open)";
    char buffer[256];
    DWORD read = 0;
    ReadFile(handle, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(handle);
    return std::string(buffer, read);
}

// The fault of what `write` throws, with the message for `shown`; nothing when it did not fail.
template <class Write>
std::optional<FileFaultText> fault_of(Write write, const fs::path& shown) {
    try {
        write();
    } catch (const std::exception& failure) {
        std::printf("  failed: %s (%s)\n", failure.what(), system_code_text(failure).c_str());
        return describe_file_fault(failure, shown);
    }
    return std::nullopt;
}

void the_table_maps_windows_codes() {
    CHECK(file_fault_of_windows_error(ERROR_SHARING_VIOLATION) == FileFault::held_open);
    CHECK(file_fault_of_windows_error(ERROR_LOCK_VIOLATION) == FileFault::held_open);
    CHECK(file_fault_of_windows_error(ERROR_DISK_FULL) == FileFault::disk_full);
    CHECK(file_fault_of_windows_error(ERROR_HANDLE_DISK_FULL) == FileFault::disk_full);
    CHECK(file_fault_of_windows_error(1295) == FileFault::disk_full);  // ERROR_DISK_QUOTA_EXCEEDED
    CHECK(file_fault_of_windows_error(ERROR_ACCESS_DENIED) == FileFault::not_permitted);
    CHECK(file_fault_of_windows_error(ERROR_WRITE_PROTECT) == FileFault::not_permitted);
    CHECK(file_fault_of_windows_error(ERROR_PATH_NOT_FOUND) == FileFault::gone);
    CHECK(file_fault_of_windows_error(ERROR_NOT_READY) == FileFault::gone);
    CHECK(file_fault_of_windows_error(ERROR_DEVICE_NOT_CONNECTED) == FileFault::gone);
    CHECK(file_fault_of_windows_error(ERROR_CRC) == FileFault::io_error);
    CHECK(file_fault_of_windows_error(ERROR_IO_DEVICE) == FileFault::io_error);
    CHECK(!file_fault_of_windows_error(ERROR_FILE_EXISTS));
    // Codes of the system category are Windows codes here.
    CHECK(file_fault_of(std::error_code(ERROR_SHARING_VIOLATION, std::system_category())) ==
          FileFault::held_open);
    CHECK(file_fault_of(std::error_code(ERROR_DISK_FULL, std::system_category())) == FileFault::disk_full);
    CHECK(
        system_code_text(std::system_error(std::error_code(ERROR_SHARING_VIOLATION, std::system_category())))
            .starts_with("Windows 32: "));
}

void a_file_held_open_is_named_and_kept(const fs::path& folder) {
    const fs::path target = folder / path_from_utf8("αντίγραφο.tqprofilebackup");
    const fs::path temporary = folder / path_from_utf8(".αντίγραφο.tqprofilebackup.1234.tmp");
    write_file_replacing(target, temporary, "old backup");
    // Another program holds it, sharing nothing.
    HANDLE held =
        CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    const auto fault = fault_of([&] { write_file_replacing(target, temporary, "new backup"); }, target);
    CHECK(fault.has_value());
    if (fault) {
        // Refused as access denied or as a sharing violation: told as a file held open, by its name.
        std::printf("  held open: %s\n", fault->system_code.c_str());
        CHECK(fault->message == file_fault_message(FileFault::held_open, target));
        CHECK(fault->message == "Το αρχείο «" + path_to_utf8(target) +
                                    "» είναι ανοιχτό σε άλλο πρόγραμμα. Κλείστε το και δοκιμάστε ξανά.");
    }
    CloseHandle(held);
    CHECK(read_back(target) == "old backup");
    CHECK(!fs::exists(temporary));

    // Held while a new file of that name is created: a sharing violation on the file itself.
    held =
        CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const auto reopened = fault_of(
        [&] {
            HANDLE again = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (again == INVALID_HANDLE_VALUE)
                throw fs::filesystem_error(
                    "cannot open", target,
                    std::error_code(static_cast<int>(GetLastError()), std::system_category()));
            CloseHandle(again);
        },
        target);
    CHECK(reopened && reopened->message == file_fault_message(FileFault::held_open, target));
    CloseHandle(held);
}

void a_folder_that_is_gone_is_named(const fs::path& folder) {
    const fs::path missing = folder / path_from_utf8("στικάκι") / "document.pdf";
    const auto fault = fault_of([&] { write_new_file(missing, "%PDF-"); }, missing);
    CHECK(fault && fault->message == file_fault_message(FileFault::gone, missing));
    CHECK(fault && fault->message == "Ο φάκελος «" + path_to_utf8(missing.parent_path()) +
                                         "» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.");
}

}  // namespace

int main() {
    CHECK(ansi_code_page_is_western());
    const fs::path folder(scratch_folder(L"file-faults"));
    try {
        the_table_maps_windows_codes();
        a_file_held_open_is_named_and_kept(folder);
        a_folder_that_is_gone_is_named(folder);
    } catch (const std::exception& failure) {
        CHECK(!"unexpected exception");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return finish("file_fault_windows_test");
}
