#pragma once
// Fetching the driver that fits an installed browser from the browser maker's
// published index, checked and kept in the per-user cache.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/worker_callbacks.h"

namespace pelora {

// A fetch that did not give a driver; what() is a short Greek reason for the
// user's message (empty when no fetch was tried).
class DriverFetchError : public std::runtime_error {
public:
    // `detail`: the transfer's own (English) words, for the log line only.
    explicit DriverFetchError(const std::string& reason, std::string detail = {})
        : std::runtime_error(reason), detail_(std::move(detail)) {}
    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

// An index answered with something that is no index at all (a proxy's or a
// captive portal's page).
class DriverIndexUnexpectedError : public DriverFetchError {
public:
    using DriverFetchError::DriverFetchError;
};

// The host answered 404: it does not have that index or file.
class DriverNotOnHostError : public DriverFetchError {
public:
    using DriverFetchError::DriverFetchError;
};

// Fetches the driver of the browser's `version` into
// `cache_root/<driver>/<driver version>/` and returns its executable.
std::filesystem::path fetch_driver(const std::string& browser_name, const std::string& version,
                                   const std::filesystem::path& cache_root, const StatusCallback& status);

}  // namespace pelora
