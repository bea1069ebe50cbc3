#pragma once
// The driver's program taken out of the maker's archive (zip or tar.gz).
#include <cstddef>
#include <filesystem>
#include <string>

namespace pelora {

// Writes the archive's regular file named `file_name` (in whatever folder of
// the archive) to `destination`, at most `limit` bytes. Nothing of the archive
// decides where anything is written: names are only compared, never used as
// paths, and an entry whose name climbs out (".."), is absolute, or is a link
// makes the archive unacceptable. Throws DriverFetchError when the archive is
// damaged or cut short, holds no such file, or the file is too large.
void extract_driver(const std::filesystem::path& archive, const std::string& file_name,
                    const std::filesystem::path& destination, std::size_t limit);

}  // namespace pelora
