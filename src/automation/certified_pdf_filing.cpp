#include "automation/certified_pdf_filing.h"

#include <fstream>
#include <system_error>

#include "app/file_io.h"
#include "app/path_text.h"
#include "automation/pdf_download_wait.h"
#include "platform/webdriver/private_directory.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// PDF readers look for the end marker within the last kilobyte of the file.
constexpr std::streamoff END_MARKER_WINDOW = 1024;

std::optional<fs::path> copy_to_free_name(const fs::path& source, const fs::path& target) {
    const auto content = read_file(source);
    if (!content) {
        throw fs::filesystem_error("cannot read the certified PDF", source,
                                   std::make_error_code(std::errc::io_error));
    }
    for (int index = 0; index <= MAX_VERIFIED_PDF_INDEX; ++index) {
        const fs::path candidate = numbered_path(target, index);
        try {
            write_new_file(candidate, *content);
            return candidate;
        } catch (const fs::filesystem_error& failure) {
            if (failure.code() != std::errc::file_exists) throw;
        }
    }
    return std::nullopt;
}

// A certified PDF already filed in `folder` with the same bytes: the copy of a
// filing whose source could not be removed afterwards (a file held open).
std::optional<fs::path> filed_twin_of(const fs::path& pdf, const fs::path& folder) {
    std::error_code error;
    const auto size = fs::file_size(pdf, error);
    if (error) return std::nullopt;
    const fs::path stem = fs::path(VERIFIED_PDF_NAME).stem();
    std::optional<std::string> content;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path name = entry->path().filename();
        if (name.extension() != ".pdf" || !name.stem().string().starts_with(stem.string())) continue;
        std::error_code examined;
        if (!entry->is_regular_file(examined) || examined || entry->file_size(examined) != size || examined)
            continue;
        if (!content) content = read_file(pdf);
        if (content && read_file(entry->path()) == content) return entry->path();
    }
    return std::nullopt;
}

}  // namespace

std::optional<FiledPdf> file_as_certified_pdf(const fs::path& source, const fs::path& folder,
                                              bool copy_when_refused) {
    const fs::path target = folder / VERIFIED_PDF_NAME;
    try {
        const auto moved = rename_to_free_name(source, target, MAX_VERIFIED_PDF_INDEX);
        if (!moved) return std::nullopt;
        return FiledPdf{*moved, false};
    } catch (const fs::filesystem_error&) {
        if (!copy_when_refused) throw;
    }
    const auto copy = copy_to_free_name(source, target);
    if (!copy) return std::nullopt;
    // The copy is filed; a source that cannot go yet is only a duplicate.
    std::error_code ignored;
    fs::remove(source, ignored);
    return FiledPdf{*copy, true};
}

bool holds_pdf(const fs::path& folder) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code examined;
        if (entry->is_regular_file(examined) && !examined && starts_with_pdf_signature(entry->path()))
            return true;
    }
    return false;
}

bool is_complete_pdf(const fs::path& path) {
    if (!starts_with_pdf_signature(path)) return false;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    const std::streamoff window = std::min(size, END_MARKER_WINDOW);
    in.seekg(size - window);
    std::string tail(static_cast<std::size_t>(window), '\0');
    in.read(tail.data(), window);
    return in.gcount() == window && tail.find("%%EOF") != std::string::npos;
}

fs::path show_kept_session_folder(const fs::path& folder) { return show_private_directory(folder); }

namespace {

// Files one complete PDF that an earlier run left behind and tells how in `log`;
// false when it stays where it is.
bool file_left_behind(const fs::path& pdf, const fs::path& download_folder, std::vector<std::string>& log) {
    if (const auto twin = filed_twin_of(pdf, download_folder)) {
        std::error_code removed;
        if (!fs::remove(pdf, removed)) return false;  // a second copy still held: the next start tries again
        log.push_back("Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση υπάρχει ήδη στον φάκελο λήψεων ως " +
                      path_to_utf8(twin->filename()) + "· το δεύτερο αντίγραφο αφαιρέθηκε.");
        return true;
    }
    try {
        if (const auto filed = file_as_certified_pdf(pdf, download_folder, true)) {
            log.push_back(
                "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση αποθηκεύτηκε στον φάκελο λήψεων ως " +
                path_to_utf8(filed->path.filename()) + ".");
            return true;
        }
    } catch (const fs::filesystem_error&) {
    }
    log.push_back(
        "Ψηφιακά βεβαιωμένο PDF από προηγούμενη εκτέλεση δεν μπόρεσε να μεταφερθεί· παραμένει στο " +
        path_to_utf8(pdf) + ".");
    return false;
}

}  // namespace

std::vector<std::string> file_certified_pdfs_left_behind(const fs::path& download_folder) {
    std::vector<std::string> log;
    // Files the folder's complete PDFs; true (the folder may go) when none is left in it.
    const auto file_complete_pdfs = [&](const fs::path& folder) {
        std::vector<fs::path> complete;
        std::error_code error;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            std::error_code examined;
            if (entry->is_regular_file(examined) && !examined && is_complete_pdf(entry->path()))
                complete.push_back(entry->path());
        }
        bool kept = false;
        for (const fs::path& pdf : complete) kept = !file_left_behind(pdf, download_folder, log) || kept;
        // What else is left is no certified PDF (at most a download that never finished).
        return !kept;
    };
    for (const char* prefix : {SESSION_DOWNLOAD_PREFIX, KEPT_SESSION_DOWNLOAD_PREFIX})
        remove_own_folders_if(download_folder, prefix, file_complete_pdfs);
    return log;
}

}  // namespace pelora
