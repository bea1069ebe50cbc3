#include "app/paths.h"

#include <cstdlib>
#include <string>

#include "app/errors.h"
#include "app/product_config.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}
std::string home_variable() {
#ifdef _WIN32
    return environment("USERPROFILE");
#else
    return environment("HOME");
#endif
}
}  // namespace

fs::path home_directory() {
    const std::string home = home_variable();
    // Without a home folder every file would land relative to whatever folder
    // the program was started in: a database and key scattered and lost.
    const fs::path folder(home);
    if (home.empty() || !folder.is_absolute())
        throw CredentialStoreError(
            "Ο προσωπικός φάκελος του χρήστη δεν είναι ορισμένος, οπότε τα δεδομένα της "
            "εφαρμογής δεν έχουν πού να αποθηκευτούν.");
    return folder;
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
    const std::string home = home_variable();
    if (home.empty() || !fs::path(home).is_absolute()) return fs::path(text);  // no home: "~" is just a name
    if (text == "~") return home_directory();
    if (text.rfind("~/", 0) == 0) return home_directory() / text.substr(2);
#ifdef _WIN32
    if (text.rfind("~\\", 0) == 0) return home_directory() / text.substr(2);
#endif
    return fs::path(text);
}

}  // namespace pelora
