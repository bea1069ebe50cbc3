/*
 * Checks how the default browser is read from, normalised for and saved to a small JSON settings
 * file. The normalising rules are tested on bare names, and the remaining tests work on a real
 * file at BROWSER_PREFERENCES_PATH(). They put raw text there, call the load or save function and
 * compare the result or the exact bytes left behind. Because that path is shared, the fixture
 * wipes the data directory around each test, so tests in separate processes must not share one
 * data directory.
 */
#include "app/browser_preferences.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/paths.h"
#include "isolated_home.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using test::read_file_bytes;
using test::write_file;

// Removing the directory before a test as well as after it also clears what an aborted run left.
// store() and stored() go around the code under test, so malformed text can be planted and
// compared byte for byte.
class BrowserPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { fs::remove_all(DATA_DIRECTORY()); }
    void TearDown() override { fs::remove_all(DATA_DIRECTORY()); }
    static void store(const std::string& text) { write_file(BROWSER_PREFERENCES_PATH(), text); }
    static std::string stored() { return read_file_bytes(BROWSER_PREFERENCES_PATH()); }
};

// Surrounding blanks and tabs are trimmed first, then the name is matched with its case. " msedge
// " therefore becomes "Microsoft Edge", while "MSEDGE" matches nothing and falls back to
// "Firefox".
TEST(NormalizeBrowserName, MapsAliasesAndFallsBackToFirefox) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {"Chrome", "Chrome"},
        {"  Microsoft Edge\t", "Microsoft Edge"},
        {"Edge", "Microsoft Edge"},
        {"MicrosoftEdge", "Microsoft Edge"},
        {" msedge ", "Microsoft Edge"},
        {"Firefox", "Firefox"},
        {"chrome", "Firefox"},          // names compare with case
        {"Microsoft edge", "Firefox"},
        {"MSEDGE", "Firefox"},
        {"", "Firefox"},
        {std::nullopt, "Firefox"},
        {"Opera", "Firefox"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize_browser_name(input), expected) << (input ? *input : "<none>");
    }
}

TEST_F(BrowserPreferencesTest, MissingOrMalformedFileGivesFirefox) {
    EXPECT_EQ(load_default_browser(), "Firefox");
    // The texts fail at different depths: not JSON, an array at the top, "browsers" not an object,
    // a name that is not a string. The last two would name Chrome but for a byte order mark and an
    // invalid UTF-8 byte, so Firefox here shows that the whole text was refused.
    for (const char* text : {"", "not json", "[\"Chrome\"]", "{\"browsers\": [1]}",
                             "{\"browsers\": {\"pelora-pdf-professional\": 7}}",
                             "\xEF\xBB\xBF{\"browsers\": {\"pelora-pdf-professional\": \"Chrome\"}}",
                             "{\"browsers\": {\"pelora-pdf-professional\": \"Chr\xFF\"}}"}) {
        store(text);
        EXPECT_EQ(load_default_browser(), "Firefox") << text;
        EXPECT_FALSE(browser_choice_stored()) << text;  // names no browser: a newcomer's first choice
        EXPECT_EQ(stored(), text) << "reading never rewrites the file";
    }
    // The loop left a regular file at this path, and a folder cannot be created until it is
    // removed.
    fs::remove(BROWSER_PREFERENCES_PATH());
    fs::create_directories(BROWSER_PREFERENCES_PATH());  // a folder, not a regular file
    EXPECT_EQ(load_default_browser(), "Firefox");
}

TEST_F(BrowserPreferencesTest, StoredAliasesAreNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"msedge", "Microsoft Edge"}, {"chrome", "Firefox"}, {"Microsoft edge", "Firefox"}, {" Chrome ", "Chrome"}};
    for (const auto& [stored_name, expected] : cases) {
        // The name is pasted in without escaping, so a new case must not need JSON escapes.
        store(std::string("{\"browsers\": {\"pelora-pdf-professional\": \"") + stored_name + "\"}}");
        EXPECT_EQ(load_default_browser(), expected) << stored_name;
        EXPECT_TRUE(browser_choice_stored()) << stored_name;  // a choice, even one read as Firefox
    }
}

TEST_F(BrowserPreferencesTest, FreshFileIsWrittenByteExact) {
    // SetUp has removed the data directory, so this save also has to create it.
    save_default_browser("Chrome");
    EXPECT_EQ(stored(),
              "{\n"
              "  \"version\": 1,\n"
              "  \"browsers\": {\n"
              "    \"pelora-pdf-professional\": \"Chrome\"\n"
              "  }\n"
              "}");
    EXPECT_FALSE(fs::exists(DATA_DIRECTORY() / "browser_preferences.tmp"));
    EXPECT_EQ(load_default_browser(), "Chrome");

    // Overwrites an existing file. Loading would map the alias anyway; that the full name is what
    // gets saved is checked in ForeignMembersAndOtherProductsSurvive.
    save_default_browser("msedge");
    EXPECT_EQ(load_default_browser(), "Microsoft Edge");
}

TEST_F(BrowserPreferencesTest, ADamagedFileIsSetAsideAndAFreshObjectWritten) {
    // Valid JSON, but an array has no members into which a browser could be merged.
    store("[\"Chrome\"]");
    save_default_browser("Firefox");
    EXPECT_EQ(stored(), "{\n  \"version\": 1,\n  \"browsers\": {\n    \"pelora-pdf-professional\": \"Firefox\"\n  }\n}");
    std::vector<std::string> kept;
    // The dated part of the name is not known beforehand, so the folder is searched by prefix and
    // extension. Comparing the whole list then also proves that exactly one copy was kept.
    for (const auto& entry : fs::directory_iterator(DATA_DIRECTORY())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("browser_preferences.damaged-") && name.ends_with(".json"))
            kept.push_back(read_file_bytes(entry.path()));
    }
    EXPECT_EQ(kept, std::vector<std::string>{"[\"Chrome\"]"});
}

TEST_F(BrowserPreferencesTest, DeeplyNestedFileCountsAsMalformed) {
    // Written back with indentation, 200 KB of brackets would grow to about 20 GB.
    const std::string depth(100000, '[');
    // The brackets balance, so depth is the one reason to refuse this text. Indented by two spaces
    // a level, 100,000 opening lines average about 100,000 blanks, or 10 GB, and the closing lines
    // add as much again.
    store(R"({"browsers": {"pelora-pdf-professional": "Chrome"}, "deep": )" + depth + std::string(100000, ']') +
          "}");
    EXPECT_EQ(load_default_browser(), "Firefox");
    save_default_browser("Chrome");
    // The "deep" member is gone: the file was treated as damaged and not merged.
    EXPECT_EQ(stored(), "{\n  \"version\": 1,\n  \"browsers\": {\n    \"pelora-pdf-professional\": \"Chrome\"\n  }\n}");

    // Nesting as deep as real settings files have is kept.
    store(R"({"a": [[[[{"b": [[["c"]]]}]]]], "browsers": {"pelora-pdf-professional": "Chrome"}})");
    // The text above nests nine levels: the outer object, four arrays, an object and three more
    // arrays.
    EXPECT_EQ(load_default_browser(), "Chrome");
}

TEST_F(BrowserPreferencesTest, ForeignMembersAndOtherProductsSurvive) {
    // "version" stands last with 7 and "zeta" holds "b" before "a", so the expected text shows
    // what is rewritten and what keeps its order: "version" and "browsers" move to the front, the
    // rest follows as it stood.
    store(R"({"zeta": {"b": 2, "a": 1}, "browsers": {"other-product": "Opera", "pelora-pdf-professional": "Chrome", "ωμέγα": "Φ"}, "version": 7, "alpha": ["x", "Ελληνικά"]})");
    save_default_browser("Edge");
    EXPECT_EQ(stored(),
              "{\n"
              "  \"version\": 1,\n"
              "  \"browsers\": {\n"
              "    \"other-product\": \"Opera\",\n"
              "    \"pelora-pdf-professional\": \"Microsoft Edge\",\n"
              "    \"ωμέγα\": \"Φ\"\n"
              "  },\n"
              "  \"zeta\": {\n"
              "    \"b\": 2,\n"
              "    \"a\": 1\n"
              "  },\n"
              "  \"alpha\": [\n"
              "    \"x\",\n"
              "    \"Ελληνικά\"\n"
              "  ]\n"
              "}");
}

TEST_F(BrowserPreferencesTest, NonObjectBrowsersIsReplaced) {
    store(R"({"browsers": "Chrome", "keep": null})");
    save_default_browser("Chrome");
    // Parsing both sides ignores the layout, while ordered_json still compares the order of the
    // members.
    EXPECT_EQ(nlohmann::ordered_json::parse(stored()),
              nlohmann::ordered_json::parse(
                  R"({"version": 1, "browsers": {"pelora-pdf-professional": "Chrome"}, "keep": null})"));
}

TEST_F(BrowserPreferencesTest, WriteFailureReachesTheCallerAndKeepsTheFile) {
    save_default_browser("Chrome");
    // A folder in the way of the temporary file makes the write fail.
    fs::create_directories(DATA_DIRECTORY() / "browser_preferences.tmp");
    // A folder cannot be opened as a file even by root, so this fails where permission bits might
    // not.
    EXPECT_THROW(save_default_browser("Firefox"), std::exception);
    EXPECT_EQ(load_default_browser(), "Chrome");
}

}  // namespace
}  // namespace pelora
