/*
 * Finds the most recently changed PDF directly inside a folder. Names and times are collected
 * first, then the candidates are checked from newest to oldest, so files are opened only until one
 * passes. The check covers the name and the first five bytes, not the rest of the content.
 */
#include "gui/verified_pdf_search.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "app/path_text.h"
#include "app/paths.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

bool has_pdf_extension(const fs::path& path) {
    std::string name = path_to_utf8(path.filename());
    // Compares the last four bytes in lower case: "Report.PDF" passes, "a.p" is too short.
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".pdf";
}

bool begins_like_pdf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    char head[5] = {};
    // A file shorter than five bytes, or one that cannot be opened, fails here.
    if (!file.read(head, sizeof head)) return false;
    return std::string(head, sizeof head) == "%PDF-";
}

}  // namespace

std::optional<fs::path> newest_pdf_in(const fs::path& folder) {
    struct Candidate {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Candidate> candidates;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        if (!has_pdf_extension(entry->path())) continue;
        const auto modified = fs::last_write_time(entry->path(), error);
        if (error) return std::nullopt;  // vanished while the list was made
        candidates.push_back({entry->path(), modified});
    }
    // A missing or unreadable folder ends here too, as does a listing that broke off; a partial
    // list could hide the newest file.
    if (error) return std::nullopt;
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });
    for (const Candidate& candidate : candidates) {
        if (!fs::is_regular_file(candidate.path, error) || !begins_like_pdf(candidate.path)) continue;
        // Gives an absolute path with symbolic links resolved; if that fails, the next older
        // candidate is tried.
        const fs::path resolved = fs::canonical(candidate.path, error);
        if (!error) return resolved;
    }
    return std::nullopt;
}

std::optional<fs::path> _latest_verified_pdf() { return newest_pdf_in(DOWNLOAD_DIRECTORY()); }

}  // namespace pelora
