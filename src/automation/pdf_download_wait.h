#pragma once
// Waiting for a PDF that the browser saves: the certified PDF in the run's
// session download folder and the e-fee's copy in the e-Paravolo or the
// user's Downloads folder. A download counts as finished once it begins with
// the PDF signature and its size has held for three evaluations in a row.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

#include "app/timeouts.h"

namespace pelora {

inline constexpr std::string_view PDF_SIGNATURE = "%PDF-";

// Each PDF directly in the watched folders: its (size in bytes, modification time in ns), by absolute path.
using DownloadSnapshot = std::map<std::filesystem::path, std::pair<std::uintmax_t, std::int64_t>>;

// Whether the name ends in ".pdf", letter case compared as the platform compares file names.
bool has_pdf_name(const std::filesystem::path& path);
// Whether the file's first five bytes are the PDF signature.
bool starts_with_pdf_signature(const std::filesystem::path& path);

// The PDFs directly in the folders; a folder or file that cannot be examined is left out.
DownloadSnapshot pdf_download_snapshot(const std::vector<std::filesystem::path>& folders);

// Judges a finished download: true takes it, false passes it over for as long as it stays unchanged.
using PdfAcceptance = std::function<bool(const std::filesystem::path&)>;

// The first new PDF, folder by folder in their order and newest first in each,
// whose size has held for three evaluations (one every `interval`) and that
// `accept` takes (any, when it is empty): new means missing from `baseline` or
// with another size or modification time. Before each evaluation
// `check_browser` may end the wait (a lost browser saves nothing more).
// WaitTimeoutError when none is taken within `limit`, or `after_refusal` after
// the first finished PDF that `accept` passed over while no other new PDF is
// still settling.
std::filesystem::path wait_for_stable_pdf(const std::vector<std::filesystem::path>& folders,
                                          const DownloadSnapshot& baseline, Duration limit, Duration interval,
                                          const std::function<void()>& check_browser = {},
                                          const PdfAcceptance& accept = {},
                                          Duration after_refusal = Duration::max());

}  // namespace pelora
