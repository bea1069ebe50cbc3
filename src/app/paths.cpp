#include "app/paths.h"

#include <cstdlib>
#include <string>

#include "app/product_config.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
}  // namespace

fs::path home_directory() {
#ifdef _WIN32
    std::string home = environment("USERPROFILE");
#else
    std::string home = environment("HOME");
#endif
    return home.empty() ? fs::path(".") : fs::path(home);
}

fs::path DATA_DIRECTORY() {
    const std::string appdata = environment("APPDATA");
    const fs::path base = appdata.empty() ? home_directory() : fs::path(appdata);
    return base / DATA_FOLDER_NAME;
}

fs::path CREDENTIALS_PATH() { return DATA_DIRECTORY() / "credentials.dat"; }
fs::path TAXISNET_PROFILES_PATH() { return DATA_DIRECTORY() / "taxisnet_profiles.dat"; }
fs::path BROWSER_PREFERENCES_PATH() { return DATA_DIRECTORY() / "browser_preferences.json"; }
fs::path PROFILE_DATABASE_PATH() { return DATA_DIRECTORY() / PROFILE_DATABASE_FILE_NAME; }

fs::path DOWNLOAD_DIRECTORY() { return home_directory() / "Downloads" / DOWNLOAD_FOLDER_NAME; }
fs::path GENERATED_DOCUMENTS_DIRECTORY() { return DOWNLOAD_DIRECTORY() / DOCUMENTS_FOLDER_NAME; }
fs::path EPARAVOLO_DOWNLOAD_DIRECTORY() { return DOWNLOAD_DIRECTORY() / EPARAVOLO_FOLDER_NAME; }

fs::path expand_home(const std::string& text) {
    if (text == "~") return home_directory();
    if (text.rfind("~/", 0) == 0) return home_directory() / text.substr(2);
#ifdef _WIN32
    if (text.rfind("~\\", 0) == 0) return home_directory() / text.substr(2);
#endif
    return fs::path(text);
}

}  // namespace pelora
