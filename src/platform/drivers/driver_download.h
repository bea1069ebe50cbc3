#pragma once
// Downloads of drivers and their indexes: HTTPS only (plain http only to this
// machine, for a local mirror), every host replaced by the mirror of
// PELORA_DRIVER_MIRROR when it is set, libcurl's usual proxy variables
// honoured, sizes capped. Failures are DriverFetchError with a short Greek
// reason; an answer 404 is DriverNotOnHostError.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace pelora {

class DriverDownloader {
public:
    // Reads PELORA_DRIVER_MIRROR; an invalid value throws DriverFetchError.
    DriverDownloader();

    // The address actually fetched for `url`: the mirror's origin with the
    // URL's path, or the URL itself when it is https (or http to this machine).
    // Nothing when the URL is not acceptable.
    std::optional<std::string> address(const std::string& url) const;

    // The body of a small answer (an index), at most `limit` bytes.
    std::string text(const std::string& url, std::size_t limit) const;

    // The body into `file`, at most `limit` bytes. `progress` gets the share
    // received so far (0 to 1) when the size is known.
    void file(const std::string& url, const std::filesystem::path& file, std::size_t limit,
              const std::function<void(double)>& progress) const;

private:
    std::string mirror_;  // "scheme://host[:port]", empty for the makers' hosts
};

// An origin acceptable as a mirror: https for any host, http only for loopback.
std::optional<std::string> driver_mirror_origin(const std::string& text);

}  // namespace pelora
