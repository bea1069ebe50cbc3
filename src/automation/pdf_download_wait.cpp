/*
 * Finds a newly saved PDF by polling the watched folders and comparing each listing with an
 * earlier snapshot. A snapshot from pdf_download_snapshot serves wait_for_stable_pdf as its
 * baseline, so it has to be taken before the download starts; both list folders through
 * pdf_files_in, which makes their paths and times directly comparable. In each evaluation a file
 * must differ from the baseline and from its refused state, then show the signature, then hold its
 * size, and only then is the caller's `accept` asked. Counts and refusals live within one wait.
 */
#include "automation/pdf_download_wait.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>

#include "app/file_io.h"
#include "app/path_text.h"
#include "app/polling_wait.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr int STABLE_EVALUATIONS = 3;

struct PdfFile {
    fs::path path;
    std::uintmax_t size = 0;
    std::int64_t modified = 0;
};

std::int64_t modification_nanoseconds(fs::file_time_type time) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
}

// The PDFs directly in `folder`, newest first; a file that cannot be examined is left out.
std::vector<PdfFile> pdf_files_in(const fs::path& folder) {
    std::vector<PdfFile> files;
    std::error_code error;
    // A folder that cannot be opened, or a step that fails, sets `error` instead of throwing; the
    // loop then ends with the files found so far.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path path = entry->path();
        if (!has_pdf_name(path)) continue;
        // Kept apart from `error`, so a file that is renamed or deleted while it is being examined
        // drops out alone and the listing goes on.
        std::error_code examined;
        if (!entry->is_regular_file(examined) || examined) continue;
        const std::uintmax_t size = fs::file_size(path, examined);
        if (examined) continue;
        const auto modified = fs::last_write_time(path, examined);
        if (examined) continue;
        // The path is made absolute because it is the key by which a file is found again in the
        // baseline, the counts and the refusals.
        files.push_back({fs::absolute(path), size, modification_nanoseconds(modified)});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const PdfFile& a, const PdfFile& b) { return a.modified > b.modified; });
    return files;
}

}  // namespace

bool has_pdf_name(const fs::path& path) {
    // Only the last extension counts, so "a.pdf.part" gives ".part" and is not taken for a PDF.
    // The cast to unsigned char below is needed because tolower is undefined for negative values,
    // which UTF-8 bytes above 0x7F have where char is signed.
    std::string extension = path_to_utf8(path.extension());
#ifdef _WIN32
    // Windows compares file names without regard to letter case.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    return extension == ".pdf";
}

bool starts_with_pdf_signature(const fs::path& path) {
    const auto head = read_file_prefix(path, PDF_SIGNATURE.size());
    return head && *head == PDF_SIGNATURE;
}

DownloadSnapshot pdf_download_snapshot(const std::vector<fs::path>& folders) {
    DownloadSnapshot snapshot;
    for (const fs::path& folder : folders) {
        for (const PdfFile& file : pdf_files_in(folder)) snapshot[file.path] = {file.size, file.modified};
    }
    return snapshot;
}

fs::path wait_for_stable_pdf(const std::vector<fs::path>& folders, const DownloadSnapshot& baseline,
                             Duration limit, Duration interval, const std::function<void()>& check_browser,
                             const PdfAcceptance& accept, Duration after_refusal) {
    using Clock = std::chrono::steady_clock;
    // Per path: the size last seen and in how many evaluations in a row.
    std::map<fs::path, std::pair<std::uintmax_t, int>> stability;
    // Finished PDFs that `accept` passed over, as they were then.
    DownloadSnapshot refused;
    std::optional<Clock::time_point> first_refusal;
    return poll_until(
        [&]() -> fs::path {
            if (check_browser) check_browser();
            // A new PDF still on its way keeps the wait going after a refusal too.
            bool settling = false;
            for (const fs::path& folder : folders) {
                for (const PdfFile& file : pdf_files_in(folder)) {
                    const auto state = std::pair(file.size, file.modified);
                    const auto known = baseline.find(file.path);
                    // Size and time are compared together: a file saved over an old one of the
                    // same name and the same size still counts as new through its later time.
                    if (known != baseline.end() && known->second == state) continue;
                    const auto passed_over = refused.find(file.path);
                    if (passed_over != refused.end() && passed_over->second == state) continue;
                    if (file.size < PDF_SIGNATURE.size()) continue;
                    if (!starts_with_pdf_signature(file.path)) continue;
                    auto& [size, count] = stability[file.path];
                    // A path seen for the first time gets a zeroed entry, which `count > 0` tells
                    // from a real earlier sighting. Sizes 4096, 8192, 8192, 8192 give the counts
                    // 1, 1, 2, 3, so the file is finished at the fourth evaluation.
                    if (count > 0 && size == file.size) {
                        ++count;
                    } else {
                        size = file.size;
                        count = 1;
                    }
                    if (count < STABLE_EVALUATIONS) {
                        settling = true;
                        continue;
                    }
                    if (!accept || accept(file.path)) return file.path;
                    // Stored with its state, so the file is not offered again until its size or
                    // time changes.
                    refused[file.path] = state;
                    // Only the first refusal starts the clock; later ones do not extend the wait.
                    if (!first_refusal) first_refusal = Clock::now();
                }
            }
            // Compared in the limit's own unit: the default, Duration::max(), would overflow a finer one.
            if (first_refusal && !settling &&
                std::chrono::duration_cast<Duration>(Clock::now() - *first_refusal) >= after_refusal)
                throw WaitTimeoutError("no other PDF finished after the one passed over");
            // An empty path means that this evaluation found nothing to take.
            return {};
        },
        limit, interval);
}

}  // namespace pelora
