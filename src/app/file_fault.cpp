/*
 * Sorts failed file operations into a few kinds of fault, with a Greek sentence for the person and
 * a system code for the log. An exception is first searched for a std::system_error, also among
 * the failures nested in it. The category of its code then decides whether the errno switch or the
 * Windows table names the fault, and the fault selects the sentence. A code that fits no fault
 * gives nothing, so that the caller's own message stands alone.
 */
#include "app/file_fault.h"

#include <cerrno>
#include <cstring>

#include "app/path_text.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// Windows system error codes (winerror.h), kept as numbers so that the table
// is the same, and tested, on every system.
struct WindowsCode {
    unsigned long code;
    FileFault fault;
};
// Each code stands here once; the lookup takes the first match, so a second row for the same code
// would have no effect.
constexpr WindowsCode WINDOWS_CODES[] = {
    {2, FileFault::gone},            // ERROR_FILE_NOT_FOUND
    {3, FileFault::gone},            // ERROR_PATH_NOT_FOUND
    {5, FileFault::not_permitted},   // ERROR_ACCESS_DENIED
    {15, FileFault::gone},           // ERROR_INVALID_DRIVE
    {19, FileFault::not_permitted},  // ERROR_WRITE_PROTECT
    {21, FileFault::gone},           // ERROR_NOT_READY
    {23, FileFault::io_error},       // ERROR_CRC
    {25, FileFault::io_error},       // ERROR_SEEK
    {27, FileFault::io_error},       // ERROR_SECTOR_NOT_FOUND
    {29, FileFault::io_error},       // ERROR_WRITE_FAULT
    {30, FileFault::io_error},       // ERROR_READ_FAULT
    {31, FileFault::io_error},       // ERROR_GEN_FAILURE
    {32, FileFault::held_open},      // ERROR_SHARING_VIOLATION
    {33, FileFault::held_open},      // ERROR_LOCK_VIOLATION
    {39, FileFault::disk_full},      // ERROR_HANDLE_DISK_FULL
    {51, FileFault::gone},           // ERROR_REM_NOT_LIST
    {53, FileFault::gone},           // ERROR_BAD_NETPATH
    {55, FileFault::gone},           // ERROR_DEV_NOT_EXIST
    {64, FileFault::gone},           // ERROR_NETNAME_DELETED
    {65, FileFault::not_permitted},  // ERROR_NETWORK_ACCESS_DENIED
    {67, FileFault::gone},           // ERROR_BAD_NET_NAME
    {112, FileFault::disk_full},     // ERROR_DISK_FULL
    {1006, FileFault::gone},         // ERROR_FILE_INVALID (the volume was taken away)
    {1112, FileFault::gone},         // ERROR_NO_MEDIA_IN_DRIVE
    {1117, FileFault::io_error},     // ERROR_IO_DEVICE
    {1167, FileFault::gone},         // ERROR_DEVICE_NOT_CONNECTED
    {1224, FileFault::held_open},    // ERROR_USER_MAPPED_FILE
    {1295, FileFault::disk_full},    // ERROR_DISK_QUOTA_EXCEEDED
};

std::string quoted(const fs::path& path) { return "«" + path_to_utf8(path) + "»"; }

// A bare file name has no parent; the name itself is then shown instead of empty quotation marks.
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : file; }

// Walks from the outermost failure inwards and stops at the first std::system_error, whether or
// not its code is a fault. A std::runtime_error with a filesystem_error nested in it thus gives
// the latter. When nothing is nested, rethrow_if_nested simply returns; a nested object that is no
// std::exception ends the search.
const std::system_error* find_system_error(const std::exception& failure) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) return system;
    try {
        std::rethrow_if_nested(failure);
    } catch (const std::exception& nested) {
        return find_system_error(nested);
    } catch (...) {
    }
    return nullptr;
}

// The system category means different numbers on each platform: 5 is ERROR_ACCESS_DENIED on
// Windows but EIO on Linux. This decides which of the two readings applies.
bool holds_windows_codes(const std::error_category& category) {
#ifdef _WIN32
    return category == std::system_category();
#else
    (void)category;
    return false;
#endif
}

}  // namespace

std::optional<FileFault> file_fault_of_errno(int value) {
    switch (value) {
        case ENOSPC:
#ifdef EDQUOT
        // Guarded, like ENOMEDIUM and ESTALE below, because some systems do not define it.
        case EDQUOT:
#endif
            return FileFault::disk_full;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFault::not_permitted;
        case ENOENT:
        case ENOTDIR:
        case ENODEV:
        case ENXIO:
#ifdef ENOMEDIUM
        case ENOMEDIUM:
#endif
#ifdef ESTALE
        case ESTALE:
#endif
            return FileFault::gone;
        case EBUSY:
        case ETXTBSY:
            return FileFault::held_open;
        case EIO:
            return FileFault::io_error;
        default:
            return std::nullopt;
    }
}

std::optional<FileFault> file_fault_of_windows_error(unsigned long code) {
    for (const WindowsCode& entry : WINDOWS_CODES)
        if (entry.code == code) return entry.fault;
    return std::nullopt;
}

// The order matters: the generic category means errno on every platform and is settled first, then
// the system category is read as the platform uses it.
std::optional<FileFault> file_fault_of(const std::error_code& code) {
    if (!code) return std::nullopt;
    if (code.category() == std::generic_category()) return file_fault_of_errno(code.value());
    if (holds_windows_codes(code.category())) {
        if (auto fault = file_fault_of_windows_error(static_cast<unsigned long>(code.value()))) return fault;
        // A Windows code outside the table may still have an errno equivalent.
        const std::error_condition condition = code.default_error_condition();
        // A code without an errno equivalent keeps its own category in the condition, and its
        // number must not be read as errno.
        if (condition.category() == std::generic_category()) return file_fault_of_errno(condition.value());
        return std::nullopt;
    }
    // Windows codes have returned above, so the system category holds errno values here.
    if (code.category() == std::system_category()) return file_fault_of_errno(code.value());
    // Other categories end here, such as that of std::ios_base::failure, which tells that a stream
    // failed but not why.
    return std::nullopt;
}

// A full disk, a held file and a read or write error name the file, the other two its folder.
std::string file_fault_message(FileFault fault, const fs::path& file) {
    switch (fault) {
        case FileFault::disk_full:
            return "Δεν υπάρχει αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο " + quoted(file) + ".";
        case FileFault::not_permitted:
            return "Δεν επιτρέπεται η εγγραφή στον φάκελο " + quoted(folder_of(file)) + ".";
        case FileFault::gone:
            return "Ο φάκελος " + quoted(folder_of(file)) +
                   " δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.";
        case FileFault::held_open:
            return "Το αρχείο " + quoted(file) +
                   " είναι ανοιχτό σε άλλο πρόγραμμα. Κλείστε το και δοκιμάστε ξανά.";
        case FileFault::io_error:
            return "Σφάλμα ανάγνωσης ή εγγραφής στον δίσκο για το αρχείο " + quoted(file) + ".";
    }
    // Reached just by a value outside the enumerators. Without a default label, the compiler can
    // warn when a new fault has no sentence.
    return {};
}

std::optional<FileFaultText> describe_file_fault(const std::exception& failure, const fs::path& file) {
    const std::system_error* system = find_system_error(failure);
    if (system == nullptr) return std::nullopt;
    // Two things can end the search: no system error in the chain, or one whose code is not among
    // the faults. With ENOSPC on Linux, the result holds the disk_full sentence and a code text
    // beginning "errno 28".
    const auto fault = file_fault_of(system->code());
    if (!fault) return std::nullopt;
    return FileFaultText{file_fault_message(*fault, file), system_code_text(*system)};
}

std::string with_file_fault(const std::string& text, const std::exception& failure, const fs::path& file) {
    const auto fault = describe_file_fault(failure, file);
    return fault ? text + " " + fault->message : text;
}

// Gives a text for codes that are no fault as well, so the log can show a reason where
// describe_file_fault has nothing to say.
std::string system_code_text(const std::exception& failure) {
    const std::system_error* system = find_system_error(failure);
    if (system == nullptr) return {};
    const std::error_code& code = system->code();
    std::string origin;
    if (code.category() == std::generic_category())
        origin = "errno";
    else if (code.category() == std::system_category())
        origin = holds_windows_codes(code.category()) ? "Windows" : "errno";
    else
        origin = code.category().name();
    return origin + " " + std::to_string(code.value()) + ": " + code.message();
}

std::string with_system_code(const std::string& message, const std::string& system_code) {
    // The empty text that system_code_text gives for a failure without a code adds no empty
    // brackets.
    return system_code.empty() ? message : message + " [" + system_code + "]";
}

}  // namespace pelora
