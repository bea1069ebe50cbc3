// Folders and paths of a Windows user with a Greek name, under a Western-European
// ANSI code page: the data and download folders read from APPDATA and
// USERPROFILE, a file created under them and opened again, text and paths
// through the shared helper, and the download folder through the browser
// capabilities JSON.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/file_io.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "platform/fonts/font_locator.h"
#include "platform/webdriver/browser_capabilities.h"
#include "platform/webdriver/private_directory.h"
#include "windows_check.h"

namespace fs = std::filesystem;
using namespace pelora;
using namespace pelora_windows_check;

namespace {

const std::string GREEK_USER = "Γιώργος Παπαδόπουλος";

void set_variable(const wchar_t* name, const std::wstring& value) { _wputenv_s(name, value.c_str()); }

std::string read_back(const std::wstring& file) {
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return "(cannot open)";
    char buffer[256];
    DWORD read = 0;
    ReadFile(handle, buffer, sizeof buffer, &read, nullptr);
    CloseHandle(handle);
    return std::string(buffer, read);
}

void user_folders_from_the_environment(const std::wstring& root) {
    const std::wstring user = root + L"\\Users\\" + wide(GREEK_USER);
    const std::wstring roaming = user + L"\\AppData\\Roaming";
    set_variable(L"USERPROFILE", user);
    set_variable(L"APPDATA", roaming);

    CHECK(home_directory() == fs::path(user));
    CHECK(DATA_DIRECTORY() == fs::path(roaming + L"\\PeloraPdfHelper"));
    CHECK(DOWNLOAD_DIRECTORY() == fs::path(user + L"\\Downloads\\PeloraPdfProfessional"));
    CHECK(GENERATED_DOCUMENTS_DIRECTORY() ==
          fs::path(user + L"\\Downloads\\PeloraPdfProfessional\\GeneratedDocuments"));
    CHECK(expand_home("~/Έγγραφα/δήλωση.pdf") ==
          fs::path(user) / fs::path(wide("Έγγραφα")) / fs::path(wide("δήλωση.pdf")));
    CHECK(expand_home("~\\Έγγραφα") == fs::path(user) / fs::path(wide("Έγγραφα")));
    CHECK(expand_home("C:\\Τεστ\\α.pdf") == fs::path(wide("C:\\Τεστ\\α.pdf")));

    // A file created under the data folder is there under its wide name.
    std::error_code error;
    fs::create_directories(DATA_DIRECTORY(), error);
    CHECK(!error);
    write_new_file(BROWSER_PREFERENCES_PATH(), "{\"version\": 1}");
    CHECK(read_back(roaming + L"\\PeloraPdfHelper\\browser_preferences.json") == "{\"version\": 1}");
    CHECK(read_file(BROWSER_PREFERENCES_PATH()) == std::optional<std::string>("{\"version\": 1}"));
    write_file_replacing(BROWSER_PREFERENCES_PATH(), DATA_DIRECTORY() / "browser_preferences.json.tmp", "{}");
    CHECK(read_back(roaming + L"\\PeloraPdfHelper\\browser_preferences.json") == "{}");

    // Without APPDATA the data folder lies in the user's folder.
    set_variable(L"APPDATA", L"");
    CHECK(DATA_DIRECTORY() == fs::path(user + L"\\PeloraPdfHelper"));
}

void text_and_paths_through_the_helper(const std::wstring& root) {
    const std::string folder_text = utf8(root) + "\\Λήψεις\\Βεβαιώσεις";
    const fs::path folder = path_from_utf8(folder_text);
    CHECK(folder.native() == wide(folder_text));
    CHECK(path_to_utf8(folder) == folder_text);
    // The mistake the helper exists for shows here: the narrow conversions go
    // through the ANSI code page and lose the Greek letters.
    CHECK(fs::path(folder_text).native() != wide(folder_text));

    fs::create_directories(folder);
    const fs::path private_folder = create_private_directory(folder, "pelora-webdriver-");
    CHECK(fs::is_directory(private_folder) && private_folder.parent_path() == folder);
}

void download_folder_through_the_capabilities(const std::wstring& root) {
    const std::string folder_text = utf8(root) + "\\Λήψεις\\Πελάτης «Ω»";
    const fs::path folder = path_from_utf8(folder_text);
    const Json chrome = chrome_capabilities(folder);
    const Json edge = edge_capabilities(folder);
    const Json firefox = firefox_capabilities(folder);
    CHECK(chrome["goog:chromeOptions"]["prefs"]["download.default_directory"] == folder_text);
    CHECK(edge["ms:edgeOptions"]["prefs"]["download.default_directory"] == folder_text);
    CHECK(firefox["moz:firefoxOptions"]["prefs"]["browser.download.dir"] == folder_text);
    // What goes to the driver: valid UTF-8 JSON that reads back to the same folder.
    try {
        const std::string sent = chrome.dump();
        const Json received = Json::parse(sent);
        CHECK(path_from_utf8(
                  received["goog:chromeOptions"]["prefs"]["download.default_directory"].get<std::string>()) ==
              folder);
    } catch (const std::exception& failure) {
        CHECK(!"the capabilities could not be written as JSON");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
}

}  // namespace

int main() {
    CHECK(ansi_code_page_is_western());
    const std::wstring root = scratch_folder(L"paths");
    try {
        user_folders_from_the_environment(root);
        text_and_paths_through_the_helper(root);
        download_folder_through_the_capabilities(root);
        // The font locator only has to run: Wine may ship no Arial.
        const auto fonts = locate_document_fonts();
        std::printf("document fonts %s\n", fonts ? "found" : "not found");
    } catch (const std::exception& failure) {
        CHECK(!"unexpected exception");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
    std::error_code ignored;
    fs::remove_all(fs::path(root), ignored);
    return finish("paths_windows_test");
}
