// The makers' indexes as they answer (recorded texts, shortened): which driver
// fits which browser version, and where it is downloaded from.
#include "platform/drivers/driver_indexes.h"

#include <gtest/gtest.h>

#include "platform/drivers/driver_download.h"
#include "platform/drivers/system_proxy.h"

namespace pelora {
namespace {

// The second version has downloads but no chromedriver member, which lets the tests tell a version
// without a driver from one that is not listed.
const char* const KNOWN_GOOD = R"({"timestamp":"2024-12-04T10:09:40.427Z","versions":[
 {"version":"131.0.6778.85","revision":"1368529","downloads":{
  "chrome":[{"platform":"linux64","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.85/linux64/chrome-linux64.zip"}],
  "chromedriver":[
   {"platform":"linux64","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.85/linux64/chromedriver-linux64.zip"},
   {"platform":"mac-arm64","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.85/mac-arm64/chromedriver-mac-arm64.zip"},
   {"platform":"win64","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.85/win64/chromedriver-win64.zip"}]}},
 {"version":"113.0.5672.0","revision":"1121455","downloads":{"chrome":[]}}]})";

// Keyed by the first three parts of the version, so any patch number of a build leads to the same
// entry.
const char* const LATEST_PATCH = R"({"timestamp":"2024-12-04T10:09:40.427Z","builds":{
 "131.0.6778":{"version":"131.0.6778.108","revision":"1368529","downloads":{"chromedriver":[
   {"platform":"win32","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.108/win32/chromedriver-win32.zip"}]}}}})";

// Only the Stable channel carries a driver link; the Beta list is empty.
const char* const LAST_KNOWN_GOOD = R"({"timestamp":"2024-12-04T10:09:40.427Z","channels":{
 "Stable":{"channel":"Stable","version":"131.0.6778.108","revision":"1368529","downloads":{"chromedriver":[
   {"platform":"linux64","url":"https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.108/linux64/chromedriver-linux64.zip"}]}},
 "Beta":{"channel":"Beta","version":"132.0.6834.32","revision":"1381561","downloads":{"chromedriver":[]}}}})";

// The signature stands before the archive it signs and contains the archive's whole name, so a
// search for the name anywhere in the text would pick the wrong asset.
const char* const GECKO_RELEASE =
    R"({"url":"https://api.github.com/repos/mozilla/geckodriver/releases/180380473",
 "tag_name":"v0.35.0","name":"0.35.0","assets":[
  {"name":"geckodriver-v0.35.0-linux64.tar.gz.asc","browser_download_url":"https://github.com/mozilla/geckodriver/releases/download/v0.35.0/geckodriver-v0.35.0-linux64.tar.gz.asc"},
  {"name":"geckodriver-v0.35.0-linux64.tar.gz","browser_download_url":"https://github.com/mozilla/geckodriver/releases/download/v0.35.0/geckodriver-v0.35.0-linux64.tar.gz"},
  {"name":"geckodriver-v0.35.0-win64.zip","browser_download_url":"https://github.com/mozilla/geckodriver/releases/download/v0.35.0/geckodriver-v0.35.0-win64.zip"}]})";

TEST(ChromeForTestingIndexes, ExactVersionThenItsBuildThenTheCurrentStable) {
    const auto exact = chromedriver_of_version(KNOWN_GOOD, "131.0.6778.85", "win64");
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->version, "131.0.6778.85");
    EXPECT_EQ(exact->url,
              "https://storage.googleapis.com/chrome-for-testing-public/131.0.6778.85/win64/"
              "chromedriver-win64.zip");
    // A version the index lists without a driver, or does not list, or not for this platform.
    EXPECT_FALSE(chromedriver_of_version(KNOWN_GOOD, "113.0.5672.0", "linux64"));
    // One patch above the listed 131.0.6778.85: this lookup is exact and does not settle for a
    // near version.
    EXPECT_FALSE(chromedriver_of_version(KNOWN_GOOD, "131.0.6778.86", "linux64"));
    EXPECT_FALSE(chromedriver_of_version(KNOWN_GOOD, "131.0.6778.85", "win32"));

    // Patch 86 is not in the index, but its build 131.0.6778 is, and that leads to driver
    // 131.0.6778.108.
    const auto patch = chromedriver_of_build(LATEST_PATCH, "131.0.6778.86", "win32");
    ASSERT_TRUE(patch);
    EXPECT_EQ(patch->version, "131.0.6778.108");
    // Build 6779 has no entry, and the shared major version 131 is not enough.
    EXPECT_FALSE(chromedriver_of_build(LATEST_PATCH, "131.0.6779.1", "win32"));

    // Matched on the major version alone: 131 agrees with the Stable version 131.0.6778.108.
    const auto stable = chromedriver_of_stable(LAST_KNOWN_GOOD, 131, "linux64");
    ASSERT_TRUE(stable);
    EXPECT_EQ(stable->version, "131.0.6778.108");
    EXPECT_FALSE(
        chromedriver_of_stable(LAST_KNOWN_GOOD, 132, "linux64"));  // the browser is not the stable one

    // Besides text that is not JSON, these include valid JSON of the wrong shape, such as a number
    // or a list where a list or an object belongs. All must give no value instead of throwing.
    for (const char* broken : {"", "[]", "{\"versions\":5}", "{\"builds\":[]}", "not json"}) {
        EXPECT_FALSE(chromedriver_of_version(broken, "131.0.6778.85", "win64")) << broken;
        EXPECT_FALSE(chromedriver_of_build(broken, "131.0.6778.85", "win64")) << broken;
        EXPECT_FALSE(chromedriver_of_stable(broken, 131, "win64")) << broken;
    }
}

TEST(EdgeDriverHost, LatestReleaseOfTheMajorVersionInEitherEncoding) {
    EXPECT_EQ(edge_latest_release_path(131, "WINDOWS"), "/LATEST_RELEASE_131_WINDOWS");
    // The host answers in UTF-16 (little-endian, with a byte-order mark) and a line break.
    const std::string utf16(
        "\xFF\xFE"
        "1\0"
        "3\0"
        "1\0"
        ".\0"
        "0\0"
        ".\0"
        "2\0"
        "9\0"
        "0\0"
        "3\0"
        ".\0"
        "7\0"
        "0\0"
        "\r\0"
        "\n\0",
        32);
    // The explicit length of 32 is the 2-byte mark plus 15 characters of 2 bytes each. Without it
    // the string would end at the first zero byte, right after the first digit.
    EXPECT_EQ(edge_release_version(utf16), "131.0.2903.70");
    EXPECT_EQ(edge_release_version("131.0.2903.70\n"), "131.0.2903.70");
    // The mark is a separate literal because a digit directly after \xBF would be read as part of
    // the hex escape.
    EXPECT_EQ(edge_release_version("\xEF\xBB\xBF"
                                   "131.0.2903.70"),
              "131.0.2903.70");
    // The third text is UTF-16 for the single unit 0x0431, whose low byte is the digit 1; dropping
    // the high byte would turn it into a number. The last one matters because the version becomes
    // part of a download path.
    for (const std::string& refused : {std::string("<Error>NoSuchKey</Error>"), std::string(""),
                                       std::string("\xFF\xFE"
                                                   "1\x04",
                                                   4),
                                       std::string("131.0/../x")})
        EXPECT_FALSE(edge_release_version(refused)) << refused;
    EXPECT_EQ(edge_download_path("131.0.2903.70", "edgedriver_win64.zip"),
              "/131.0.2903.70/edgedriver_win64.zip");
}

TEST(GeckodriverReleases, AssetOfThisSystemNotItsSignature) {
    // The wanted text must end the asset name, which leaves out the .asc entry listed first. The
    // version is the tag without its leading v.
    const auto on_linux = geckodriver_asset(GECKO_RELEASE, "-linux64.tar.gz");
    ASSERT_TRUE(on_linux);
    EXPECT_EQ(on_linux->version, "0.35.0");
    EXPECT_EQ(on_linux->url,
              "https://github.com/mozilla/geckodriver/releases/download/v0.35.0/"
              "geckodriver-v0.35.0-linux64.tar.gz");
    EXPECT_EQ(
        geckodriver_asset(GECKO_RELEASE, "-win64.zip")->url,
        "https://github.com/mozilla/geckodriver/releases/download/v0.35.0/geckodriver-v0.35.0-win64.zip");
    EXPECT_FALSE(geckodriver_asset(GECKO_RELEASE, "-win32.zip"));
    // The tag is not a plain version and there are no assets, so nothing is returned.
    EXPECT_FALSE(geckodriver_asset(R"({"tag_name":"v0.35.0/../x","assets":[]})", "-win64.zip"));
}

TEST(DriverMirror, OnlyHttpsOrThisMachineAndTheMirrorServesTheSamePaths) {
    // The trailing slash is dropped so that a path can be appended directly.
    EXPECT_EQ(driver_mirror_origin("https://mirror.example.org/"), "https://mirror.example.org");
    EXPECT_EQ(driver_mirror_origin("http://127.0.0.1:8080"), "http://127.0.0.1:8080");
    EXPECT_FALSE(driver_mirror_origin("http://mirror.example.org"));
    // A mirror is an origin only; since paths are taken over from the original address, one with
    // its own path is refused.
    EXPECT_FALSE(driver_mirror_origin("https://mirror.example.org/path"));
    EXPECT_FALSE(driver_mirror_origin("ftp://mirror.example.org"));

    // The variable has to be set or cleared before each DriverDownloader is made, because the
    // mirror is already checked in the constructor.
    unsetenv("PELORA_DRIVER_MIRROR");
    const DriverDownloader direct;
    // The query is kept, while the fragment, which has no meaning for the server, is cut off.
    EXPECT_EQ(direct.address("https://storage.googleapis.com/a/b.zip?x=1#f"),
              "https://storage.googleapis.com/a/b.zip?x=1");
    EXPECT_FALSE(direct.address("http://storage.googleapis.com/a/b.zip"));  // plain http off this machine
    EXPECT_FALSE(direct.address("https://host/a b.zip"));

    setenv("PELORA_DRIVER_MIRROR", "https://mirror.example.org", 1);
    const DriverDownloader mirrored;
    EXPECT_EQ(mirrored.address("https://storage.googleapis.com/chrome-for-testing-public/1/x.zip"),
              "https://mirror.example.org/chrome-for-testing-public/1/x.zip");
    // Only the path survives: scheme and host come from the mirror, so an http address that would
    // be refused without a mirror is accepted here.
    EXPECT_EQ(mirrored.address("http://elsewhere.example.org/LATEST_RELEASE_131_WINDOWS"),
              "https://mirror.example.org/LATEST_RELEASE_131_WINDOWS");
    setenv("PELORA_DRIVER_MIRROR", "http://mirror.example.org", 1);
    // A mirror that is set but not acceptable stops construction, so downloads do not silently go
    // to the original hosts.
    EXPECT_THROW(DriverDownloader(), std::runtime_error);
    // Environment variables last for the whole process, so the mirror is cleared for the tests
    // that run after this one.
    unsetenv("PELORA_DRIVER_MIRROR");
}

TEST(WindowsProxySettings, TheHttpsEntryOrTheOneForAllAndTheBypassListInLibcurlsTerms) {
    // Semicolons become commas, and the <local> entry turns into localhost,127.0.0.1.
    const auto one = proxy_from_windows_lists("proxy.office.lan:8080", "*.office.lan;<local>");
    ASSERT_TRUE(one);
    EXPECT_EQ(one->proxy, "proxy.office.lan:8080");
    EXPECT_EQ(one->bypass, "*.office.lan,localhost,127.0.0.1");
    // With one entry per scheme the https one is taken, even though it comes second.
    const auto per_scheme = proxy_from_windows_lists("http=plain:3128;https=secure:3129", "");
    ASSERT_TRUE(per_scheme);
    EXPECT_EQ(per_scheme->proxy, "secure:3129");
    EXPECT_EQ(per_scheme->bypass, "");
    // A proxy for http alone does not serve https, so the result is no proxy.
    EXPECT_FALSE(proxy_from_windows_lists("http=plain:3128", ""));
    // A bypass list without a proxy has nothing to bypass and gives no value either.
    EXPECT_FALSE(proxy_from_windows_lists("", "<local>"));
}

}  // namespace
}  // namespace pelora
