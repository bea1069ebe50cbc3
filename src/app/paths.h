#pragma once
// The folders the program keeps and puts things in, and the files in them.
//
// They come from the environment (HOME or USERPROFILE, APPDATA, XDG_CONFIG_HOME,
// the system's temporary folder), read here and nowhere else, on every call, so
// tests can point HOME and APPDATA at temporary folders. On Windows they are
// read as wide text, so a Greek user name survives. A set of folders of its own
// can be put in their place for a while (practice mode does), without touching
// the environment that programs started from here inherit.
#include <filesystem>
#include <memory>
#include <string>

namespace pelora {

inline constexpr const char* DATA_FOLDER_NAME = "PeloraPdfHelper";
inline constexpr const char* DOCUMENTS_FOLDER_NAME = "GeneratedDocuments";
inline constexpr const char* EPARAVOLO_FOLDER_NAME = "e-Paravolo";
inline constexpr const char* PROFILE_DATABASE_FILE_NAME = "professional_profiles.sqlite3";

// Every folder the program uses, in one set.
struct ProgramFolders {
    std::filesystem::path home;           // "~"; the browser's own download folder lies in it
    std::filesystem::path data;           // the data folder itself (".../PeloraPdfHelper")
    std::filesystem::path configuration;  // where the Linux key file's folder lies
    std::filesystem::path downloads;      // DOWNLOAD_DIRECTORY
    std::filesystem::path documents;      // where the file dialogs of backups open
    std::filesystem::path temporary;      // browser profiles, page images for OCR

    // Everything under `root`: home, data, configuration, downloads and
    // temporary files each in a folder of their own, the dialogs in `root`.
    static ProgramFolders inside(const std::filesystem::path& root);
};

// Puts `folders` in place of the environment's for as long as it lives; the
// folders in place before come back after. Install it before starting any
// thread that uses the folders, and end it after those threads.
class ScopedProgramFolders {
public:
    explicit ScopedProgramFolders(ProgramFolders folders);
    ~ScopedProgramFolders();
    ScopedProgramFolders(const ScopedProgramFolders&) = delete;
    ScopedProgramFolders& operator=(const ScopedProgramFolders&) = delete;

private:
    std::shared_ptr<const ProgramFolders> previous_;
};

// The user's home folder: HOME (USERPROFILE on Windows). Throws
// CredentialStoreError when it is empty or not an absolute path.
std::filesystem::path home_directory();
// XDG_CONFIG_HOME when it is an absolute path, else home/.config.
std::filesystem::path configuration_directory();
// home/Documents.
std::filesystem::path documents_directory();
// The system's temporary folder (TMPDIR, TEMP). Throws std::filesystem::filesystem_error without one.
std::filesystem::path temporary_directory();

// APPDATA, or the home folder where APPDATA is unset or empty, with "PeloraPdfHelper".
std::filesystem::path DATA_DIRECTORY();
std::filesystem::path CREDENTIALS_PATH();          // "credentials.dat", read only
std::filesystem::path TAXISNET_PROFILES_PATH();    // "taxisnet_profiles.dat", read only
std::filesystem::path BROWSER_PREFERENCES_PATH();  // "browser_preferences.json"
std::filesystem::path PROFILE_DATABASE_PATH();     // "professional_profiles.sqlite3"

// home/Downloads/DOWNLOAD_FOLDER_NAME, built from the home folder, not from the
// shell's relocatable Downloads folder. Nothing creates it at start-up.
std::filesystem::path DOWNLOAD_DIRECTORY();
std::filesystem::path GENERATED_DOCUMENTS_DIRECTORY();  // DOWNLOAD_DIRECTORY/GeneratedDocuments
std::filesystem::path EPARAVOLO_DOWNLOAD_DIRECTORY();   // DOWNLOAD_DIRECTORY/e-Paravolo

// UTF-8 text as a path, a leading "~" or "~/" replaced by the home folder.
std::filesystem::path expand_home(const std::string& text);

}  // namespace pelora
