/*
 * Looks for a browser's executable by trying its known program names in a list of folders, then
 * asks the program found for its version. browser_installed stops after the file search, while
 * find_installed_browser goes on to start the program through program_output and takes the first
 * dotted number of the answer. Nothing is cached: each call reads PATH and the disk again.
 */
#include <unistd.h>

#include <cstdlib>

#include "app/path_text.h"
#include "platform/drivers/installed_browser.h"
#include "platform/drivers/program_output.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

struct ProgramNames {
    std::vector<std::string> names;
    std::vector<std::string> folders;  // install folders that are not on PATH
};

// In the order the drivers themselves look: Google's browser before Chromium.
ProgramNames program_names(const std::string& browser_name) {
    if (browser_name == "Chrome")
        return {{"google-chrome", "google-chrome-stable", "chrome", "chromium", "chromium-browser"},
                {"/opt/google/chrome"}};
    if (browser_name == "Microsoft Edge")
        return {{"microsoft-edge", "microsoft-edge-stable", "msedge"}, {"/opt/microsoft/msedge"}};
    if (browser_name == "Firefox") return {{"firefox", "firefox-esr"}, {"/usr/lib/firefox", "/opt/firefox"}};
    // An unknown browser has no names to try, so browser_executable finds nothing for it.
    return {};
}

std::vector<fs::path> search_folders(const ProgramNames& names) {
    std::vector<fs::path> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest(path);
        while (true) {
            // "/usr/bin::/bin" gives "/usr/bin" and "/bin": the empty entry between the colons is
            // dropped. Without a further colon, end is npos, so substr takes all that is left and
            // the loop stops.
            const auto end = rest.find(':');
            if (const auto folder = rest.substr(0, end); !folder.empty())
                folders.push_back(path_from_utf8(folder));
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    // Where the drivers look as well, whatever PATH says.
    for (const char* folder : {"/usr/local/bin", "/usr/bin", "/bin", "/snap/bin"})
        folders.emplace_back(folder);
    for (const auto& folder : names.folders) folders.push_back(path_from_utf8(folder));
    return folders;
}

std::optional<fs::path> browser_executable(const std::string& browser_name) {
    const ProgramNames names = program_names(browser_name);
    const auto folders = search_folders(names);
    // The name is the outer loop, so the order of names outranks that of folders: google-chrome in
    // the last folder is taken before chromium in the first.
    for (const auto& name : names.names) {
        for (const auto& folder : folders) {
            const fs::path candidate = folder / name;
            std::error_code error;
            if (fs::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace

bool browser_installed(const std::string& browser_name) {
    return browser_executable(browser_name).has_value();
}

std::optional<InstalledBrowser> find_installed_browser(const std::string& browser_name) {
    const auto executable = browser_executable(browser_name);
    if (!executable) return std::nullopt;
    // The browser is returned even when its version stays empty, because the program failed, ran
    // past 20 seconds or printed no dotted number.
    InstalledBrowser browser{*executable, {}};
    // "Chromium 156.0.8078.149 built on Debian", "Mozilla Firefox 128.5.0esr".
    if (const auto answer = program_output(*executable, {"--version"}, seconds(20))) {
        if (auto version = first_version_number(*answer)) browser.version = *version;
    }
    return browser;
}

}  // namespace pelora
