#pragma once
// Fetching the driver that fits an installed browser from the browser maker's
// published index, checked and kept in the per-user cache.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "app/worker_callbacks.h"

namespace pelora {

// A fetch that did not give a driver; what() is a short Greek reason for the
// user's message (empty when no fetch was tried).
class DriverFetchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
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
