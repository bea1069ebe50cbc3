/*
 * Works out where the program's files live, without creating any folder. Each base lookup first
 * asks for an installed ProgramFolders set and, when there is none, reads the environment afresh;
 * the named files and subfolders are joined onto those base results, so one installed set
 * redirects them too. That set is shared by every thread and guarded by a mutex, and a
 * ScopedProgramFolders object puts it in place for its own lifetime. Without a set, lookups that
 * rest on the home folder pass on the CredentialStoreError of home_directory.
 */
#include "app/paths.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/product_config.h"
#include "app/program_folders.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {
// A folder named by an environment variable, empty when it is unset or empty.
// Windows: read wide, since the narrow environment is in the ANSI code page and
// a Greek user name would come back as question marks.
fs::path environment_folder(const char* name) {
#ifdef _WIN32
    // Widens the name one char at a time, which is right only for ASCII variable names such as
    // those passed here.
    const std::wstring wide_name(name, name + std::char_traits<char>::length(name));
    const wchar_t* value = _wgetenv(wide_name.c_str());
    return value ? fs::path(value) : fs::path();
#else
    const char* value = std::getenv(name);
    return value ? path_from_utf8(value) : fs::path();
#endif
}
// The raw value, possibly empty or relative. home_directory turns such a value into an exception,
// while expand_home uses it to leave "~" alone.
fs::path home_variable() {
#ifdef _WIN32
    return environment_folder("USERPROFILE");
#else
    return environment_folder("HOME");
#endif
}

std::mutex installed_mutex;
std::shared_ptr<const ProgramFolders> installed_folders;

// The set put in place of the environment's, if any.
std::shared_ptr<const ProgramFolders> installed() {
    // The copy is made under the lock and shares ownership, so a caller can go on reading its set
    // after another thread has replaced it.
    std::lock_guard lock(installed_mutex);
    return installed_folders;
}
}  // namespace

ProgramFolders ProgramFolders::inside(const fs::path& root) {
    // With root "/t" the data folder is "/t/data/PeloraPdfHelper" and the drivers go to its
    // "drivers" subfolder. The order matters: downloads and drivers are built from the home and
    // data fields set before them.
    ProgramFolders folders;
    folders.home = root / "home";
    folders.data = root / "data" / DATA_FOLDER_NAME;
    folders.configuration = root / "config";
    folders.downloads = folders.home / "Downloads" / path_from_utf8(DOWNLOAD_FOLDER_NAME);
    folders.documents = root;
    folders.temporary = root / "tmp";
    folders.drivers = folders.data / "drivers";
    return folders;
}

// The set is allocated before the lock is taken, and the one it displaces is kept in previous_, so
// scopes can nest.
ScopedProgramFolders::ScopedProgramFolders(ProgramFolders folders) {
    auto next = std::make_shared<const ProgramFolders>(std::move(folders));
    std::lock_guard lock(installed_mutex);
    previous_ = std::exchange(installed_folders, std::move(next));
}

// Puts back what the constructor found, possibly no set at all. Nested scopes must therefore end
// in reverse order, or an older set would overwrite a newer one.
ScopedProgramFolders::~ScopedProgramFolders() {
    std::lock_guard lock(installed_mutex);
    installed_folders = std::move(previous_);
}

fs::path home_directory() {
    if (const auto folders = installed()) return folders->home;
    const fs::path home = home_variable();
    // Without a home folder every file would land relative to whatever folder
    // the program was started in: a database and key scattered and lost.
    if (home.empty() || !home.is_absolute())
        throw CredentialStoreError(
            "Ο προσωπικός φάκελος του χρήστη δεν είναι ορισμένος, οπότε τα δεδομένα της "
            "εφαρμογής δεν έχουν πού να αποθηκευτούν.");
    return home;
}

bool program_folders_installed() { return installed() != nullptr; }

fs::path configuration_directory() {
    if (const auto folders = installed()) return folders->configuration;
    // Relative values are to be ignored, as the XDG rules say.
    const fs::path config = environment_folder("XDG_CONFIG_HOME");
    // An unset variable gives an empty path, which is not absolute either, so it takes the same
    // fallback.
    return config.is_absolute() ? config : home_directory() / ".config";
}

fs::path documents_directory() {
    if (const auto folders = installed()) return folders->documents;
    return home_directory() / "Documents";
}

fs::path temporary_directory() {
    if (const auto folders = installed()) return folders->temporary;
    return fs::temp_directory_path();
}

fs::path DATA_DIRECTORY() {
    if (const auto folders = installed()) return folders->data;
    const fs::path appdata = environment_folder("APPDATA");
    // The home folder is consulted only when APPDATA is empty, so a missing home does not throw
    // while APPDATA is set.
    const fs::path base = appdata.empty() ? home_directory() : appdata;
    return base / DATA_FOLDER_NAME;
}

fs::path DRIVER_CACHE_DIRECTORY() {
    if (const auto folders = installed()) return folders->drivers;
#ifdef _WIN32
    const fs::path local = environment_folder("LOCALAPPDATA");
    if (!local.empty()) return local / DATA_FOLDER_NAME / "drivers";
#endif
    return DATA_DIRECTORY() / "drivers";
}

fs::path CREDENTIALS_PATH() { return DATA_DIRECTORY() / "credentials.dat"; }
fs::path TAXISNET_PROFILES_PATH() { return DATA_DIRECTORY() / "taxisnet_profiles.dat"; }
fs::path BROWSER_PREFERENCES_PATH() { return DATA_DIRECTORY() / "browser_preferences.json"; }
fs::path PROFILE_DATABASE_PATH() { return DATA_DIRECTORY() / PROFILE_DATABASE_FILE_NAME; }

fs::path DOWNLOAD_DIRECTORY() {
    if (const auto folders = installed()) return folders->downloads;
    return home_directory() / "Downloads" / path_from_utf8(DOWNLOAD_FOLDER_NAME);
}
fs::path GENERATED_DOCUMENTS_DIRECTORY() { return DOWNLOAD_DIRECTORY() / DOCUMENTS_FOLDER_NAME; }
fs::path EPARAVOLO_DOWNLOAD_DIRECTORY() { return DOWNLOAD_DIRECTORY() / EPARAVOLO_FOLDER_NAME; }

fs::path expand_home(const std::string& text) {
    const auto folders = installed();
    const fs::path home = folders ? folders->home : home_variable();
    // Tested before home_directory is called below, which would throw for the same condition.
    if (home.empty() || !home.is_absolute()) return path_from_utf8(text);  // no home: "~" is just a name
    if (text == "~") return home_directory();
    // Both characters are cut off: a remaining "/" would make the right side absolute, and joining
    // would then drop the home folder. "~/a.pdf" with home "/home/u" gives "/home/u/a.pdf";
    // "~bob/a.pdf" matches no case and stays as typed.
    if (text.rfind("~/", 0) == 0) return home_directory() / path_from_utf8(std::string_view(text).substr(2));
#ifdef _WIN32
    if (text.rfind("~\\", 0) == 0) return home_directory() / path_from_utf8(std::string_view(text).substr(2));
#endif
    return path_from_utf8(text);
}

}  // namespace pelora
