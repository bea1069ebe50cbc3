#pragma once
// Finding the newest certified PDF in the download folder.
#include <filesystem>
#include <optional>

namespace pelora {

// The newest file directly in `folder` (not in its subfolders) whose name ends
// in ".pdf" in any letter case and whose first bytes are "%PDF-", as an absolute
// path with links resolved. Unreadable files are passed over. Nothing when there
// is none, or when the folder cannot be listed or a file vanishes meanwhile.
std::optional<std::filesystem::path> newest_pdf_in(const std::filesystem::path& folder);

// newest_pdf_in(DOWNLOAD_DIRECTORY()).
std::optional<std::filesystem::path> _latest_verified_pdf();

}  // namespace pelora
