// Finding a browser and its version the Windows way: the App Paths registry key
// and the version resource of the program file; a program's output read
// through a pipe that is all it inherits; the driver cache under the local
// (not the roaming) application-data folder.
#include <filesystem>
#include <string>

#include "app/path_text.h"
#include "app/program_folders.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/installed_browser.h"
#include "platform/drivers/program_output.h"
#include "windows_check.h"

namespace fs = std::filesystem;
using namespace pelora;
using namespace pelora_windows_check;

namespace {

fs::path beside_this_program(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fs::path(self).parent_path() / name;
}

const wchar_t* APP_PATHS_CHROME = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\chrome.exe";

void browser_found_through_app_paths_with_its_version(const fs::path& root) {
    // A browser installed in a folder with a Greek name, registered for the user.
    const fs::path folder = root / L"Εφαρμογές" / L"Chrome";
    fs::create_directories(folder);
    const fs::path chrome = folder / L"chrome.exe";
    fs::copy_file(beside_this_program(L"fake_browser.exe"), chrome, fs::copy_options::overwrite_existing);

    CHECK(!browser_installed("Chrome"));
    const std::wstring quoted = L"\"" + chrome.wstring() + L"\"";
    CHECK(RegSetKeyValueW(HKEY_CURRENT_USER, APP_PATHS_CHROME, nullptr, REG_SZ, quoted.c_str(),
                          static_cast<DWORD>((quoted.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS);
    CHECK(browser_installed("Chrome"));
    const auto found = find_installed_browser("Chrome");
    CHECK(found.has_value());
    if (found) {
        CHECK(path_to_utf8(found->executable) == path_to_utf8(chrome));
        CHECK(found->version == "131.0.6778.86");
    }
    RegDeleteKeyW(HKEY_CURRENT_USER, APP_PATHS_CHROME);
    CHECK(!find_installed_browser("Chrome").has_value());
    CHECK(!find_installed_browser("Microsoft Edge").has_value());

    // A program without a version resource has no version.
    CHECK(!executable_file_version(beside_this_program(L"fake_driver.exe")).has_value());
}

void program_output_read_through_a_pipe(const fs::path& root) {
    // A program that never ends is ended at the limit; a missing one gives nothing.
    const auto started = GetTickCount64();
    CHECK(!program_output(beside_this_program(L"fake_driver.exe"), {"sleep"}, seconds(2)).has_value());
    CHECK(GetTickCount64() - started < 15000);
    CHECK(!program_output(root / L"λείπει.exe", {"--version"}, seconds(2)).has_value());
    // A program that answers and ends.
    const auto answer = program_output(beside_this_program(L"fake_driver.exe"), {"--version"}, seconds(20));
    CHECK(answer.has_value() && answer->find("ChromeDriver 131.0.6778.85") != std::string::npos);
    CHECK(answer && first_version_number(*answer) == std::optional<std::string>("131.0.6778.85"));
}

void driver_cache_is_local_not_roaming(const fs::path& root) {
    const fs::path local = root / L"Τοπικά";
    const fs::path roaming = root / L"Περιαγωγή";
    _wputenv_s(L"LOCALAPPDATA", local.c_str());
    _wputenv_s(L"APPDATA", roaming.c_str());
    CHECK(path_to_utf8(DRIVER_CACHE_DIRECTORY()) == path_to_utf8(local / L"PeloraPdfHelper" / L"drivers"));
    CHECK(path_to_utf8(BROWSER_DRIVERS_PATH()) ==
          path_to_utf8(roaming / L"PeloraPdfHelper" / L"browser_drivers.json"));
    CHECK(driver_file_name("chromedriver") == "chromedriver.exe");
    CHECK(program_drivers_directory() == beside_this_program(L"drivers"));
}

}  // namespace

int main() {
    CHECK(ansi_code_page_is_western());
    const fs::path root(scratch_folder(L"drivers"));
    try {
        browser_found_through_app_paths_with_its_version(root);
        program_output_read_through_a_pipe(root);
        driver_cache_is_local_not_roaming(root);
    } catch (const std::exception& failure) {
        CHECK(!"unexpected exception");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);
    return finish("drivers_windows_test");
}
