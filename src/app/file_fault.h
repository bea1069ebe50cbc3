#pragma once
// What went wrong with a file on the disk, told the same way by every writer
// (backups, generated documents, certified PDFs, the profile store, the
// settings files): a full disk, a medium that is read-only or refuses us, a
// folder or stick that is gone, a file held by another program, a failing
// disk. POSIX errno values and Windows GetLastError() codes both map here.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace pelora {

enum class FileFault {
    disk_full,      // no space left, or the user's quota is used up
    not_permitted,  // a read-only medium or a denied permission
    gone,           // the folder or the medium disappeared (a USB stick taken out)
    held_open,      // another program holds the file (Windows sharing violation, a lock)
    io_error,       // the disk failed to read or write
};

// The fault of a POSIX errno value, or nothing for a value that is none of these.
std::optional<FileFault> file_fault_of_errno(int value);
// The fault of a Windows system error code (GetLastError()).
std::optional<FileFault> file_fault_of_windows_error(unsigned long code);
// The fault of an error code: the generic category holds errno values, the
// system category errno values on POSIX and Windows codes on Windows.
std::optional<FileFault> file_fault_of(const std::error_code& code);

// The Greek sentence for the fault, naming `file` as the person knows it: the
// file itself, or for a refused or vanished folder the folder that holds it.
std::string file_fault_message(FileFault fault, const std::filesystem::path& file);

// A failed file operation as the person reads it, and the system's code for the log.
struct FileFaultText {
    std::string message;
    std::string system_code;  // "errno 28: No space left on device", "Windows 32: ..."
};

// The fault of `failure` or of a failure nested in it (a std::system_error,
// std::filesystem::filesystem_error included), named after `file`; nothing
// when no system code in it is one of the faults.
std::optional<FileFaultText> describe_file_fault(const std::exception& failure,
                                                 const std::filesystem::path& file);

// `text`, then the fault's sentence (naming `file`) when `failure` is a fault:
// a writer's own message with the reason behind it.
std::string with_file_fault(const std::string& text, const std::exception& failure,
                            const std::filesystem::path& file);

// The system code of `failure` or of a failure nested in it, as the log shows
// it; empty when it carries none.
std::string system_code_text(const std::exception& failure);

// `message`, and the system code in brackets when there is one: a log line.
std::string with_system_code(const std::string& message, const std::string& system_code);

}  // namespace pelora
