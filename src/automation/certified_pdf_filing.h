#pragma once
// Filing certified PDFs in the download folder under the next free name
// ("pelora_document.pdf", "pelora_document (1).pdf", ...), never replacing a
// file, and the session download folders that a run leaves behind because the
// only copy of a certified PDF is still in them.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelora {

inline constexpr const char* VERIFIED_PDF_NAME = "pelora_document.pdf";
inline constexpr int MAX_VERIFIED_PDF_INDEX = 9999;
// A run's own download folder inside the download folder, hidden while the run lasts.
inline constexpr const char* SESSION_DOWNLOAD_PREFIX = ".pelora-session-";
// The same folder shown again because it keeps a certified PDF (where a leading "." hides).
inline constexpr const char* KEPT_SESSION_DOWNLOAD_PREFIX = "pelora-session-";

// How a file was filed: moved, or copied because the move was refused.
struct FiledPdf {
    std::filesystem::path path;
    bool copied = false;
};

// Moves `source` into `folder` under the next free certified-PDF name; when the
// move is refused, copies it there instead (created exclusively) and then tries
// to remove the source. Nothing when every name is taken. Other failures throw
// std::filesystem::filesystem_error (the source is then untouched).
std::optional<FiledPdf> file_as_certified_pdf(const std::filesystem::path& source,
                                              const std::filesystem::path& folder, bool copy_when_refused);

// Whether any file directly in `folder` begins with the PDF signature (a
// download still in progress included).
bool holds_pdf(const std::filesystem::path& folder);

// Whether the file begins with the PDF signature and ends with the end marker
// "%%EOF" (within its last kilobyte, where PDF readers look for it).
bool is_complete_pdf(const std::filesystem::path& path);

// Shows a kept session folder to the user: on Windows its hidden attribute is
// cleared, elsewhere the leading "." of its name is dropped. Returns where the
// folder is now (the same path when it could not be shown).
std::filesystem::path show_kept_session_folder(const std::filesystem::path& folder);

// At start-up, with no run under way: every session folder of the current user
// in `download_folder` has each complete PDF filed under the next free
// certified-PDF name, unless a filed certified PDF has the same bytes (a copy
// whose source could not be removed then), when it is only removed; a folder
// is removed once no complete PDF is left in it.
// Returns a Greek line for the log per PDF filed or kept.
std::vector<std::string> file_certified_pdfs_left_behind(const std::filesystem::path& download_folder);

}  // namespace pelora
