#pragma once
// The two folders that hold everything the program keeps, and the files in them.
// They are read from the environment on every call, so tests can point HOME and
// APPDATA at temporary folders. On Windows they are read as wide text, so a
// Greek user name survives.
#include <filesystem>
#include <string>

namespace pelora {

inline constexpr const char* DATA_FOLDER_NAME = "PeloraPdfHelper";
inline constexpr const char* DOCUMENTS_FOLDER_NAME = "GeneratedDocuments";
inline constexpr const char* EPARAVOLO_FOLDER_NAME = "e-Paravolo";
inline constexpr const char* PROFILE_DATABASE_FILE_NAME = "professional_profiles.sqlite3";

// The user's home folder: HOME (USERPROFILE on Windows). Throws
// CredentialStoreError when it is empty or not an absolute path.
std::filesystem::path home_directory();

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
