#pragma once
// One set of every folder the program uses, and the folders that only some
// parts need. Outside a ScopedProgramFolders they all come from the environment
// (app/paths.cpp is the one place that reads it); inside one, from its set.
// The folders of app/paths.h follow the same set.
#include <filesystem>
#include <memory>

namespace pelora {

// Every folder the program uses, in one set.
struct ProgramFolders {
    std::filesystem::path home;           // "~"; the browser's own download folder lies in it
    std::filesystem::path data;           // the data folder itself (".../PeloraPdfHelper")
    std::filesystem::path configuration;  // where the Linux key file's folder lies
    std::filesystem::path downloads;      // DOWNLOAD_DIRECTORY
    std::filesystem::path documents;      // where the file dialogs of backups open
    std::filesystem::path temporary;      // short-lived files: the page images of OCR
    std::filesystem::path drivers;        // DRIVER_CACHE_DIRECTORY

    // Everything under `root`: home, data, configuration, downloads and
    // temporary files each in a folder of their own, the dialogs in `root`,
    // the driver cache in the data folder.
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

// Whether a ScopedProgramFolders is in place.
bool program_folders_installed();

// XDG_CONFIG_HOME when it is an absolute path, else home/.config.
std::filesystem::path configuration_directory();
// home/Documents.
std::filesystem::path documents_directory();
// The system's temporary folder (TMPDIR, TEMP). Throws std::filesystem::filesystem_error without one.
std::filesystem::path temporary_directory();
// The folder of browser drivers fetched before: "drivers" in the data folder; on
// Windows in the local application-data folder (%LOCALAPPDATA%\PeloraPdfHelper),
// since programs do not belong in a roaming profile.
std::filesystem::path DRIVER_CACHE_DIRECTORY();

}  // namespace pelora
