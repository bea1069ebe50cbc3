#include "platform/webdriver/private_directory.h"

#include <system_error>

#ifdef _WIN32
#include <random>
#else
#include <cerrno>
#include <cstdlib>
#endif

namespace pelora {
namespace fs = std::filesystem;

fs::path create_private_directory(const fs::path& parent, const std::string& prefix) {
#ifdef _WIN32
    // A folder under the user's profile inherits an access list that admits the user alone.
    std::random_device random;
    const char* digits = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        for (int i = 0; i < 12; ++i) suffix += digits[random() % 36];
        const fs::path candidate = parent / (prefix + suffix);
        std::error_code error;
        if (fs::create_directory(candidate, error)) return candidate;
        if (error) throw fs::filesystem_error("cannot create a private folder", candidate, error);
    }
    throw fs::filesystem_error("cannot create a private folder", parent,
                               std::make_error_code(std::errc::file_exists));
#else
    std::string pattern = (parent / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw fs::filesystem_error("cannot create a private folder", parent, std::error_code(errno, std::generic_category()));
    }
    return fs::path(pattern);
#endif
}

}  // namespace pelora
