/*
 * Takes one named file out of a downloaded zip or tar.gz with libarchive and writes it to a path
 * the caller chose. extract_driver() goes through the archive in a single pass: each entry's name
 * is checked by unsafe_name(), the first whose base name matches is written out, and the data of
 * the others is skipped. A normal return means that the file was found and written and that the
 * archive could be read to its end.
 */
#include "platform/drivers/driver_archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <memory>

#include "platform/drivers/driver_fetch.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

const char* const DAMAGED = "το αρχείο του οδηγού που κατέβηκε είναι κατεστραμμένο ή ελλιπές";

// The entry's name as the archive gives it, split at "/" (and "\" for zips made on Windows).
bool unsafe_name(const std::string& name) {
    // The colon rules out names with a Windows drive letter, such as "C:x", which have no leading
    // slash.
    if (name.empty() || name.front() == '/' || name.front() == '\\' || name.find(':') != std::string::npos)
        return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        const auto end = std::min(name.find_first_of("/\\", start), name.size());
        // Whole parts are compared: "a/../b" is refused at its second part, while a file called
        // "..b" passes.
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

std::string base_name(const std::string& name) {
    const auto slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

}  // namespace

void extract_driver(const fs::path& archive_path, const std::string& file_name, const fs::path& destination,
                    std::size_t limit) {
    // Owns the reader, so each throw below also closes the archive.
    std::unique_ptr<archive, decltype(&archive_read_free)> reader(archive_read_new(), archive_read_free);
    if (!reader) throw DriverFetchError(DAMAGED);
    archive* a = reader.get();
    archive_read_support_filter_gzip(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
#ifdef _WIN32
    const int opened = archive_read_open_filename_w(a, archive_path.c_str(), 64 * 1024);
#else
    const int opened = archive_read_open_filename(a, archive_path.c_str(), 64 * 1024);
#endif
    if (opened != ARCHIVE_OK) throw DriverFetchError(DAMAGED);

    bool found = false;
    archive_entry* entry = nullptr;
    while (true) {
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF) break;
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) throw DriverFetchError(DAMAGED);
        const char* raw = archive_entry_pathname_utf8(entry);
        // The UTF-8 form is null when the name cannot be converted, so the raw bytes are tried
        // next. With neither, the name is empty and unsafe_name() refuses it.
        if (raw == nullptr) raw = archive_entry_pathname(entry);
        const std::string name = raw != nullptr ? raw : "";
        if (unsafe_name(name))
            throw DriverFetchError("το αρχείο του οδηγού που κατέβηκε έχει μη αποδεκτό περιεχόμενο");
        // After the match, later entries still have their names checked, but a second file of the
        // same name cannot overwrite the first.
        if (found || base_name(name) != file_name) {
            archive_read_data_skip(a);
            continue;
        }
        if (archive_entry_filetype(entry) != AE_IFREG)
            throw DriverFetchError("το αρχείο του οδηγού που κατέβηκε έχει μη αποδεκτό περιεχόμενο");
        std::ofstream out(destination, std::ios::binary | std::ios::trunc);
        if (!out) throw DriverFetchError("δεν ήταν δυνατή η αποθήκευση του οδηγού");
        std::size_t written = 0;
        char buffer[64 * 1024];
        while (true) {
            const la_ssize_t count = archive_read_data(a, buffer, sizeof buffer);
            if (count == 0) break;
            if (count < 0) throw DriverFetchError(DAMAGED);
            written += static_cast<std::size_t>(count);
            // Counts the bytes really unpacked, not the size the archive states, and comes before
            // the write, so no more than `limit` bytes are handed to the file.
            if (written > limit)
                throw DriverFetchError("ο οδηγός στο αρχείο λήψης είναι μεγαλύτερος από το αναμενόμενο");
            out.write(buffer, count);
        }
        // Buffered bytes may fail only when they are flushed, so the stream is tested after
        // close(). A write() that failed in the loop is still marked in the same state.
        out.close();
        if (!out) throw DriverFetchError("δεν ήταν δυνατή η αποθήκευση του οδηγού");
        found = true;
        // The rest is still read: a cut archive is refused as a whole.
    }
    if (!found) throw DriverFetchError("το αρχείο που κατέβηκε δεν περιέχει τον οδηγό " + file_name);
}

}  // namespace pelora
