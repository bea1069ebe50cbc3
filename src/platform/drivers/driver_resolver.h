#pragma once
// Finds the driver that starts the chosen browser, in this order:
//   1. the path given for the browser in browser_drivers.json (data folder);
//   2. "drivers" beside the program;
//   3. PATH;
//   4. the per-user cache of fetched drivers, the newest whose major version
//      is the installed browser's;
//   5. a fetch from the browser maker's published index into that cache.
// A driver of steps 1 to 3 whose major version differs from the installed
// browser's is passed over (browsers update themselves; a copied driver does
// not). When nothing works the error names the browser, its version, the
// driver, what was tried and what the user can do.
#include <filesystem>
#include <optional>
#include <string>

#include "app/worker_callbacks.h"

namespace pelora {

// The driver's executable for "Chrome", "Microsoft Edge" or "Firefox". Status
// lines (an ignored settings file, the fetch's progress) go to `status`.
// Throws BrowserStartError with the Greek text.
std::filesystem::path resolve_driver(const std::string& browser_name, const StatusCallback& status = {});

// The driver that steps 1 to 4 find, without starting anything and without the
// network: what the window uses to tell which browsers are ready.
std::optional<std::filesystem::path> local_driver(const std::string& browser_name);

// Step 4 alone: the newest cached driver of that name whose major version is
// `major` (any version when `major` is empty).
std::optional<std::filesystem::path> cached_driver(const std::filesystem::path& cache_root,
                                                   const std::string& driver_name, std::optional<int> major);

}  // namespace pelora
