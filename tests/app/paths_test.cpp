/*
 * Checks how the program's folders follow from HOME and APPDATA, and how an installed
 * ProgramFolders set takes their place. The tests change the process-wide environment and then
 * call the path functions again, so they depend on these reading the variables at the time of the
 * call. A test that changes a variable puts it back before it ends, since later tests in the same
 * process read it too. A last test covers the window title and the service addresses.
 */
#include "app/paths.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/pdf_validation.h"
#include "app/product_config.h"
#include "app/program_folders.h"
#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

TEST(Paths, DataFolderFollowsAppdataElseHome) {
    const fs::path home = test::isolated_home();
    // APPDATA must be set here, because building a std::string from the null pointer that getenv
    // gives for an unset variable is undefined. The value is copied, as the pointer need not stay
    // valid after unsetenv.
    const std::string appdata = std::getenv("APPDATA");
    EXPECT_EQ(DATA_DIRECTORY(), fs::path(appdata) / "PeloraPdfHelper");
    EXPECT_EQ(BROWSER_PREFERENCES_PATH().filename(), "browser_preferences.json");
    EXPECT_EQ(CREDENTIALS_PATH().filename(), "credentials.dat");
    EXPECT_EQ(TAXISNET_PROFILES_PATH().filename(), "taxisnet_profiles.dat");
    EXPECT_EQ(PROFILE_DATABASE_PATH().filename(), "professional_profiles.sqlite3");

    unsetenv("APPDATA");
    // Without APPDATA the data folder hangs directly under the home folder, with no
    // AppData/Roaming level in between.
    EXPECT_EQ(DATA_DIRECTORY(), home / "PeloraPdfHelper");
    setenv("APPDATA", appdata.c_str(), 1);

    // The download folders start from the home folder and not from APPDATA, and the other two each
    // lie one level below the first.
    EXPECT_EQ(DOWNLOAD_DIRECTORY(), home / "Downloads" / "PeloraPdfProfessional");
    EXPECT_EQ(GENERATED_DOCUMENTS_DIRECTORY(), DOWNLOAD_DIRECTORY() / "GeneratedDocuments");
    EXPECT_EQ(EPARAVOLO_DOWNLOAD_DIRECTORY(), DOWNLOAD_DIRECTORY() / "e-Paravolo");
}

TEST(Paths, GreekUserFoldersFromTheEnvironmentNameRealFiles) {
    const fs::path home = test::isolated_home();
    const std::string saved_home = std::getenv("HOME");
    const std::string saved_appdata = std::getenv("APPDATA");
    // The folder name has Greek letters and a space, so the bytes of HOME must be taken as UTF-8
    // all the way to the file system.
    const std::string user = home.string() + "/Γιώργος Παπαδόπουλος";
    const std::string roaming = user + "/AppData/Roaming";
    setenv("HOME", user.c_str(), 1);
    setenv("APPDATA", roaming.c_str(), 1);

    // Comparing UTF-8 strings instead of fs::path values also checks the conversion back from a
    // path to text.
    EXPECT_EQ(path_to_utf8(DATA_DIRECTORY()), roaming + "/PeloraPdfHelper");
    EXPECT_EQ(path_to_utf8(DOWNLOAD_DIRECTORY()), user + "/Downloads/PeloraPdfProfessional");
    EXPECT_EQ(expand_home("~/Έγγραφα/δήλωση.pdf"), path_from_utf8(user + "/Έγγραφα/δήλωση.pdf"));
    // A relative path without a leading "~/" comes back as it was: it is not placed under the home
    // folder.
    EXPECT_EQ(expand_home("Σχετικός/α.pdf"), path_from_utf8("Σχετικός/α.pdf"));

    // A PDF in the Greek user folder passes the check under its UTF-8 name.
    const fs::path pdf = expand_home("~/Έγγραφα/δήλωση.pdf");
    fs::create_directories(pdf.parent_path());
    test::write_file(pdf, "%PDF-1.4\n");
    // The outer blanks and the quotes go before "~" is expanded, so a quoted path pasted with
    // blanks around it still finds the file. The result is compared with the canonical path
    // because validate_pdf resolves what it returns.
    EXPECT_EQ(validate_pdf("  \"~/Έγγραφα/δήλωση.pdf\"  "), fs::canonical(pdf));
    EXPECT_EQ(validate_pdf(path_to_utf8(pdf)), fs::canonical(pdf));
    // The content starts like a PDF, so only the Greek extension can make the next check throw.
    test::write_file(pdf.parent_path() / "σημείωση.πδφ", "%PDF-1.4\n");
    EXPECT_THROW(validate_pdf("~/Έγγραφα/σημείωση.πδφ"), AutomationError);

    setenv("HOME", saved_home.c_str(), 1);
    setenv("APPDATA", saved_appdata.c_str(), 1);
    // This removes the Greek user folder with all that was made in it, so the isolated home is
    // left without it.
    fs::remove_all(path_from_utf8(user));
}

// An empty, relative or unset HOME must throw. If it were used, "relative/home" would put the
// profile database and the downloads under whatever folder the process was started in.
TEST(Paths, AnEmptyOrRelativeHomeIsAnErrorNeverTheCurrentFolder) {
    const fs::path home = test::isolated_home();
    const std::string appdata = std::getenv("APPDATA");
    // APPDATA has to go first: while it is set, the data folder comes from it, and a bad HOME
    // would not show in PROFILE_DATABASE_PATH().
    unsetenv("APPDATA");
    for (const char* value : {"", "relative/home"}) {
        setenv("HOME", value, 1);
        EXPECT_THROW(home_directory(), CredentialStoreError) << value;
        EXPECT_THROW(PROFILE_DATABASE_PATH(), CredentialStoreError) << value;
        EXPECT_THROW(DOWNLOAD_DIRECTORY(), CredentialStoreError) << value;
    }
    unsetenv("HOME");
    EXPECT_THROW(DATA_DIRECTORY(), CredentialStoreError);
    setenv("HOME", home.c_str(), 1);
    // A valid HOME works again at once, so an earlier failure is not remembered.
    EXPECT_EQ(DATA_DIRECTORY(), home / "PeloraPdfHelper");
    setenv("APPDATA", appdata.c_str(), 1);
}

TEST(Paths, AnInstalledSetOfFoldersStandsInForTheEnvironmentAndLeavesItAlone) {
    const fs::path home = test::isolated_home();
    const std::string environment_home = std::getenv("HOME");
    const fs::path root = home / "practice";
    // The set made by inside(root) keeps its folders below root: home, data, config and tmp, with
    // root itself as the documents folder.
    const ProgramFolders practice = ProgramFolders::inside(root);
    {
        // The set is in force for the lifetime of this object. Scopes nest, and the end of one
        // brings back what was in force before it.
        const ScopedProgramFolders outer(practice);
        EXPECT_EQ(home_directory(), root / "home");
        EXPECT_EQ(DATA_DIRECTORY(), root / "data" / "PeloraPdfHelper");
        EXPECT_EQ(BROWSER_PREFERENCES_PATH(), DATA_DIRECTORY() / "browser_preferences.json");
        EXPECT_EQ(PROFILE_DATABASE_PATH().parent_path(), DATA_DIRECTORY());
        EXPECT_EQ(configuration_directory(), root / "config");
        EXPECT_EQ(DOWNLOAD_DIRECTORY(), root / "home" / "Downloads" / "PeloraPdfProfessional");
        EXPECT_EQ(EPARAVOLO_DOWNLOAD_DIRECTORY(), DOWNLOAD_DIRECTORY() / "e-Paravolo");
        // Here the documents folder is the root itself, while under the environment it is
        // "Documents" in the home folder, as checked at the end.
        EXPECT_EQ(documents_directory(), root);
        EXPECT_EQ(temporary_directory(), root / "tmp");
        EXPECT_EQ(expand_home("~/a.pdf"), root / "home" / "a.pdf");
        // Programs started from here still get the user's own environment.
        EXPECT_EQ(std::string(std::getenv("HOME")), environment_home);
        {
            ProgramFolders other = practice;
            // Only the data folder differs from the outer set, so the check below can tell which
            // of the two sets is in force.
            other.data = home / "other-data";
            const ScopedProgramFolders inner(other);
            EXPECT_EQ(DATA_DIRECTORY(), home / "other-data");
        }
        // The end of the inner scope returns to the outer set and not to the environment.
        EXPECT_EQ(DATA_DIRECTORY(), practice.data);
    }
    EXPECT_EQ(home_directory(), home);
    // With both scopes gone the environment decides again. APPDATA and XDG_CONFIG_HOME must be set
    // at this point, since a path cannot be built from a null pointer.
    EXPECT_EQ(DATA_DIRECTORY(), fs::path(std::getenv("APPDATA")) / "PeloraPdfHelper");
    EXPECT_EQ(configuration_directory(), fs::path(std::getenv("XDG_CONFIG_HOME")));
    EXPECT_EQ(documents_directory(), home / "Documents");
    EXPECT_EQ(temporary_directory(), fs::temp_directory_path());
}

TEST(ProductConfig, TitleAndEndpoints) {
    EXPECT_EQ(window_title(), "Pelora PDF Basic Professional \u2014 3.3.2");
    // All three services get the same scheme, host and port, so the addresses below differ only in
    // their paths.
    const auto local = ServiceEndpoints::all_on("http", "127.0.0.1", 8123);
    EXPECT_EQ(local.START_URL(), "http://127.0.0.1:8123/start/");
    EXPECT_EQ(local.DRIVING_SCHOOL_LOGIN_URL(), "http://127.0.0.1:8123/driving-school-login");
    EXPECT_EQ(local.DRIVING_SCHOOL_CANDIDATES_URL(), "http://127.0.0.1:8123/driving-school/candidates");
    EXPECT_EQ(local.EPARAVOLO_WELCOME_URL(), "http://127.0.0.1:8123/sgsisapps/eparavolo/public/welcome.htm");
    const auto product = default_service_endpoints();
    EXPECT_EQ(product.START_URL().rfind("https://", 0), 0u);
    EXPECT_NE(product.certification.host, "");
}

}  // namespace
}  // namespace pelora
