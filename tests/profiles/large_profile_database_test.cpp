/*
 * Tests the encrypted SQLite profile store through its public calls and, on a second raw
 * connection, through the file itself. Profiles go in by single saves or bulk imports; each has an
 * encrypted payload row and hashed index rows that searches look up. The tests check ranking and
 * freshness of results, limits, defaults and deletion, then damage the file, swap keys or hold
 * locks to see that errors are reported and stored data stays. Each test works in its own
 * temporary folder, and most reopen or share one path so that results come from the file.
 */
#include "profiles/large_profile_database.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <memory>
#include <thread>

#include "app/errors.h"
#include "app/file_fault.h"
#include "error_text.h"
#include "isolated_home.h"
#include "platform/data_protection/key_file_protection.h"
#include "profile_samples.h"
#include "profiles/profile_database_internal.h"
#include "profiles/profile_database_search.h"

namespace pelora {
namespace {

using test::TemporaryDirectory;

// The constructor accepts this limit and refuses one less, so it is the lowest the tests can fill;
// reaching it takes 10000 profiles.
constexpr std::int64_t SMALL_LIMIT = 10000;

// Builds a valid profile with a fresh id, so two calls with equal names give two separate
// profiles. An empty label falls back to the last name, which means a search for that name matches
// two fields of the same profile and must still return it once.
CredentialProfile person(const std::string& last_name, const std::string& username,
                         const std::string& label = "", const std::string& tax_id = "") {
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = label.empty() ? last_name : label;
    profile.username = username;
    profile.password = "κωδικός " + username;
    profile.owner.last_name = last_name;
    profile.owner.tax_id = tax_id;
    return profile;
}

// Keeps the order of the results, so comparing labels checks ranking as well as content.
std::vector<std::string> labels_of(const std::vector<CredentialProfile>& profiles) {
    std::vector<std::string> labels;
    for (const auto& profile : profiles) labels.push_back(profile.label);
    return labels;
}

// Fixes the expected exception type in one place, so the tests compare just the message the user
// would see.
template <class Operation>
std::string error_of(Operation&& operation) {
    return test::error_text<LargeProfileDatabaseError>(operation);
}

// Members are initialised in the order written: dir has to come first, because the key files and
// the database path are built from it.
class LargeProfileDatabaseTest : public ::testing::Test {
protected:
    TemporaryDirectory dir{"database"};
    ProtectionPair pair = key_file_protection_pair(dir / "keys/own.key");
    // Plays a different user: its key file is separate, so it must not be able to read what pair
    // has protected.
    ProtectionPair other_pair = key_file_protection_pair(dir / "keys/other.key");
    // Folders that do not exist yet, one with a Greek name, so opening the store also has to
    // create nested folders and cope with a path beyond ASCII.
    std::filesystem::path path = dir / "Δεδομένα/nested/professional_profiles.sqlite3";

    // Each call makes a new store object over the same file and key. A test that opens again
    // therefore sees what was written to disk, not what an earlier object remembers.
    EncryptedProfileDatabase open(std::int64_t max_profiles = SMALL_LIMIT) const {
        return EncryptedProfileDatabase(path, pair, max_profiles);
    }
    // Reads one integer column past the store. SQL cannot bind a column name, so it is joined into
    // the text, while the id is bound. A missing row gives -1, which differs from a stored time.
    std::int64_t column_of(const std::string& profile_id, const std::string& column) const {
        SQLite::Database raw(path.string());
        SQLite::Statement query(raw, "SELECT " + column + " FROM profiles WHERE profile_id = ?");
        query.bind(1, profile_id);
        if (!query.executeStep()) return -1;
        return query.getColumn(0).getInt64();
    }
    void execute_raw(const std::string& sql) const {
        // SQLiteCpp opens read-only unless told otherwise, so writing needs the flag. Without the
        // create flag the file must already exist, which keeps a wrong path from silently making
        // an empty database.
        SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
        raw.exec(sql);
    }
};

TEST_F(LargeProfileDatabaseTest, CreatesTheSchemaWithAProtectedKeyAndProtectedPayloads) {
    const auto db = open();
    const auto profile = person("Παπαδοπούλου", "secret_user_name", "Ελένη Παπαδοπούλου");
    db.upsert(profile);

    SQLite::Database raw(path.string());
    std::vector<std::string> objects;
    // Names beginning with sqlite_ are left out because SQLite makes such objects itself, for
    // instance automatic indexes for primary keys.
    SQLite::Statement schema(raw,
                             "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
    while (schema.executeStep()) objects.push_back(schema.getColumn(0).getString());
    EXPECT_EQ(objects, (std::vector<std::string>{"idx_profile_search_lookup", "idx_profiles_updated",
                                                 "metadata", "profile_search_index", "profiles"}));
    SQLite::Statement version(raw, "SELECT typeof(value), value FROM metadata WHERE key = 'schema_version'");
    ASSERT_TRUE(version.executeStep());
    EXPECT_EQ(version.getColumn(0).getString(), "blob");
    EXPECT_EQ(version.getColumn(1).getString(), "1");

    SQLite::Statement key(raw, "SELECT value FROM metadata WHERE key = 'search_key'");
    ASSERT_TRUE(key.executeStep());
    const auto* key_bytes = static_cast<const std::uint8_t*>(key.getColumn(0).getBlob());
    // The stored value is the protected form; the 32 bytes appear only after unprotecting it with
    // the pair that opened the database.
    EXPECT_EQ(pair.unprotect(Bytes(key_bytes, key_bytes + key.getColumn(0).getBytes())).size(), 32u);

    SQLite::Statement payload(raw, "SELECT encrypted_payload FROM profiles");
    ASSERT_TRUE(payload.executeStep());
    const auto* blob = static_cast<const std::uint8_t*>(payload.getColumn(0).getBlob());
    const Bytes plain = pair.unprotect(Bytes(blob, blob + payload.getColumn(0).getBytes()));
    const std::string text(plain.begin(), plain.end());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It pins the version, the order of the fields and the id inside the payload, but leaves what
    // follows the last name open.
    EXPECT_EQ(text.rfind("{\"version\":1,\"id\":\"" + profile.profile_id +
                             "\",\"label\":\"Ελένη Παπαδοπούλου\","
                             "\"username\":\"secret_user_name\",\"password\":\"κωδικός secret_user_name\","
                             "\"owner\":{\"first_name\":\"\",\"last_name\":\"Παπαδοπούλου\",",
                         0),
              0u)
        << text;

    // Nothing readable in the file: no user name, no password, no surname.
    const std::string file = test::read_file_bytes(path) + test::read_file_bytes(path.string() + "-wal");
    // The last entry is the start of the surname with its accent and capital removed. It would be
    // found if the index kept normalized words instead of their hashes. The WAL is searched as
    // well, since fresh commits may still be there and not in the main file.
    for (const std::string secret : {"secret_user_name", "κωδικός", "Παπαδοπούλου", "παπαδ"})
        EXPECT_EQ(file.find(secret), std::string::npos) << secret;
}

TEST_F(LargeProfileDatabaseTest, EmptyAndBlankQueriesListTheNewestWithTheLimitClamped) {
    const auto db = open();
    // 600 profiles exceed the largest result of 500, so both the default of 100 and the cap can be
    // told apart from simply running out of matches.
    db.import_profiles(test::sample_profiles(600), "replace", std::nullopt);
    for (const std::string query : {"", "   \t\n "}) {
        const auto newest = db.search(query);
        ASSERT_EQ(newest.size(), 100u);
        EXPECT_EQ(newest.front().username, "user599");  // the last given is the newest
        EXPECT_EQ(newest.back().username, "user500");
    }
    // Limits are pulled into the range 1 to 500: 0 and -5 both give one result, and 1000 gives
    // 500, for blank queries and for word searches alike.
    EXPECT_EQ(db.search("", 0).size(), 1u);
    EXPECT_EQ(db.search("", -5).size(), 1u);
    EXPECT_EQ(db.search("", 1000).size(), 500u);
    EXPECT_EQ(db.search("παπαδοπουλου", 1000).size(), 500u);
    // The full list runs oldest first, the reverse of a blank search, whose first result is
    // user599.
    EXPECT_EQ(db.all_profiles().front().username, "user0");
}

TEST_F(LargeProfileDatabaseTest, AccentsAndCaseAreIgnoredOnBothSides) {
    const auto db = open();
    db.upsert(person("ΠΑΠΑΔΌΠΟΥΛΟΣ", "u1", "Γιώργος"));
    db.upsert(person("Ζαχαρίου", "u2"));
    // Three forms are tried against one stored profile: plain lower case, capitals with a
    // misplaced accent and spaces around, and a start of the label. The second profile shares none
    // of these words, so it must stay out.
    EXPECT_EQ(labels_of(db.search("παπα")), std::vector<std::string>{"Γιώργος"});
    EXPECT_EQ(labels_of(db.search("  ΠΆΠΑΔΟ ")), std::vector<std::string>{"Γιώργος"});
    EXPECT_EQ(labels_of(db.search("γιωργ")), std::vector<std::string>{"Γιώργος"});
}

TEST_F(LargeProfileDatabaseTest, RanksByFieldThenExactBeforePrefixWhateverTheUpdateTimes) {
    const auto db = open();
    db.upsert(person("Νίκου", "u1", "exact last name"));
    db.upsert(person("Νικουλάκης", "u2", "prefix of last name"));
    // A tax number made of letters, so that the one query also hits this field exactly. The exact
    // tax match must still come after a mere prefix match in the last name: the field counts
    // before the kind of match.
    auto in_tax = person("Άλλος", "u3", "exact tax number", "νικου");
    db.upsert(in_tax);
    db.upsert(person("Καλός", "νικου_user", "prefix of user name"));
    // The profiles were saved in the expected order, so sorting by newest would give precisely the
    // reverse. The result can therefore only come from field and match kind.
    EXPECT_EQ(labels_of(db.search("Νίκου")),
              (std::vector<std::string>{"exact last name", "prefix of last name", "exact tax number",
                                        "prefix of user name"}));
    // Saving the exact match again does not move it behind the newer prefix match.
    db.upsert(person("Νικουλάκης", "u5", "newest prefix of last name"));
    // Update time decides within one kind only: the newer prefix match passes the older one but
    // not the exact match. With the limit of 3 the tax number match drops out.
    EXPECT_EQ(
        labels_of(db.search("νικου", 3)),
        (std::vector<std::string>{"exact last name", "newest prefix of last name", "prefix of last name"}));
}

TEST_F(LargeProfileDatabaseTest, RankingHoldsForFewAndForThousandsOfMatches) {
    // Few matches among many profiles are ranked by reading each match's row,
    // thousands by walking the newest-first index, and a walk that finds
    // its matches only late gives up for the reading; all give one order.
    struct Case {
        // Either a handful or more than a full result of 500, to reach the different ways of
        // ranking.
        int prefix_matches;
        // True puts the 3000 profiles that do not match after the matching ones, so a walk from
        // the newest meets 3000 misses before its first match.
        bool others_newer;
    };
    for (const auto [prefix_matches, others_newer] : {Case{10, false}, Case{1200, false}, Case{1200, true}}) {
        const auto db = open();
        std::vector<CredentialProfile> others, given;
        for (int i = 0; i < 3000; ++i) others.push_back(person("Ξ", "other" + std::to_string(i)));
        if (!others_newer) given = others;
        // Labelled with exactly the query word, these must rank before the numbered labels below,
        // which merely begin with it, although those are given later and so are newer.
        for (int i = 0; i < 3; ++i) given.push_back(person("Ζ", "exact" + std::to_string(i), "Ομάδα"));
        for (int i = 0; i < prefix_matches; ++i)
            given.push_back(person("Ζ", "prefix" + std::to_string(i), "Ομάδα " + std::to_string(i)));
        // Equal to the query once case and accents are gone, so it counts as exact, and being the
        // last match given it leads the result.
        given.push_back(person("Ζ", "exact_newest", "ομαδα"));
        if (others_newer) given.insert(given.end(), others.begin(), others.end());
        db.import_profiles(given, "replace", std::nullopt);
        const auto found = db.search("Ομάδα", 6);
        std::vector<std::string> usernames;
        for (const auto& profile : found) usernames.push_back(profile.username);
        const auto last = std::to_string(prefix_matches - 1),
                   before_last = std::to_string(prefix_matches - 2);
        // Four exact matches, newest first, leave two of the six places for prefix matches. With
        // 10 of them those are prefix9 and prefix8.
        EXPECT_EQ(usernames, (std::vector<std::string>{"exact_newest", "exact2", "exact1", "exact0",
                                                       "prefix" + last, "prefix" + before_last}))
            << prefix_matches << " " << others_newer;
        // Both indexes pick exact1. With the others last, the list starts exact0, exact1, so it is
        // 1; with them first, 3000 entries come before exact0, so it is 3001.
        db.upsert(given[others_newer ? 1 : 3001]);  // saving moves it to the top of its kind
        EXPECT_EQ(db.search("ομαδα", 1).front().username, "exact1");
        // The four exact matches add to the prefix ones: 10 give 14 results, while 1200 give 1204
        // and are cut to 500. The save above changed a stored profile and so adds nothing.
        EXPECT_EQ(db.search("ομαδα", 500).size(), std::min<std::size_t>(500, prefix_matches + 4))
            << prefix_matches;
    }
}

TEST_F(LargeProfileDatabaseTest, SearchesFollowWhatAnotherProcessWroteSinceTheirLastSearch) {
    // `searching` keeps what it learned of the update times between its
    // searches; `other` stands for another process writing the same file.
    const auto searching = open();
    const auto other = open();
    std::vector<CredentialProfile> given;
    // Every profile has the same label and last name, so they tie in rank and the update time
    // alone decides the order.
    for (int i = 0; i < 1500; ++i) given.push_back(person("Ζήτα", "user" + std::to_string(i)));
    other.import_profiles(given, "replace", std::nullopt);
    // Always asks through `searching`, while the writes come mostly from `other`. An order kept
    // from an earlier search and not brought up to date would show here.
    const auto newest = [&] {
        std::vector<std::string> usernames;
        for (const auto& profile : searching.search("ζητα", 3)) usernames.push_back(profile.username);
        return usernames;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(newest(), (Names{"user1499", "user1498", "user1497"}));
    // Saving a stored profile again only changes its update time, so user5 moves from far down the
    // list to the front and the rest shift by one.
    other.upsert(given[5]);
    EXPECT_EQ(newest(), (Names{"user5", "user1499", "user1498"}));
    const auto added = person("Ζήτα", "added");
    other.upsert(added);
    EXPECT_EQ(newest(), (Names{"added", "user5", "user1499"}));
    // The two newest go, then a save: its time may fall below the newest
    // time a search has seen.
    other.delete_profile(added.profile_id);
    // With both newest profiles gone, the answer must return to the original top three; neither
    // deleted id may linger in what the searcher keeps.
    other.delete_profile(given[5].profile_id);
    EXPECT_EQ(newest(), (Names{"user1499", "user1498", "user1497"}));
    // given still has its first order here, so index 7 is user7. It must lead even though the
    // searcher has already seen newer times.
    other.upsert(given[7]);
    EXPECT_EQ(newest(), (Names{"user7", "user1499", "user1498"}));
    // The same ids again in the opposite order, more than a few saves' worth.
    std::reverse(given.begin(), given.end());
    other.import_profiles(given, "replace", std::nullopt);
    // The last given is the newest, so after the reversal user0 leads. The replacement also brings
    // back user5 and drops the profile named added.
    EXPECT_EQ(newest(), (Names{"user0", "user1", "user2"}));
    other.import_profiles({person("Ζήτα", "merged")}, "merge", std::nullopt);
    EXPECT_EQ(newest(), (Names{"merged", "user0", "user1"}));
    // This time the searching object deletes for itself, so its own writes must reach what it
    // keeps, just as those of `other` do.
    searching.delete_profile(given.back().profile_id);  // user0
    EXPECT_EQ(newest(), (Names{"merged", "user1", "user2"}));
}

TEST_F(LargeProfileDatabaseTest, RanksProfilesWhoseIdsShareTheirFirstBytesOrAreShort) {
    // Ids are compared by their first eight bytes first; ids that share
    // them, or are shorter, must still be told apart and kept in order.
    const auto searching = open();
    const auto other = open();
    // The first eight bytes of five of these ids are "shared-p", one id being exactly that. "s"
    // and "shared-" are shorter than eight bytes, and two longer ids differ only by a final dash,
    // so a comparison that stops early would mix them up.
    const std::vector<std::string> ids = {"shared-prefix-2", "shared-prefix-10", "s", "shared-p", "shared-",
                                          "shared-prefix-1", "shared-prefix-1-"};
    std::vector<CredentialProfile> given;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        given.push_back(person("Ήτα", "user" + std::to_string(i)));
        given.back().profile_id = ids[i];
    }
    using Names = std::vector<std::string>;
    const auto newest = [&] {
        Names usernames;
        for (const auto& profile : searching.search("ητα", 4)) usernames.push_back(profile.username);
        return usernames;
    };
    other.import_profiles(given, "replace", std::nullopt);
    // The ids are not in sorted order, so getting the reverse of the given order shows that time
    // ranks the results, not the id.
    EXPECT_EQ(newest(), (Names{"user6", "user5", "user4", "user3"}));
    // Saved since the last search: patched into what the search keeps.
    other.upsert(given[3]);
    auto added = person("Ήτα", "added");
    // Extends an id that is already stored and shares its first eight bytes, so the new entry must
    // be inserted beside its neighbours without replacing one of them.
    added.profile_id = "shared-prefix-1-a";
    other.upsert(added);
    other.upsert(given[1]);
    // Three saves since the last search come newest first: user1, the added one, user3. The fourth
    // place goes to user6, the newest of the untouched ones.
    EXPECT_EQ(newest(), (Names{"user1", "added", "user3", "user6"}));
}

TEST_F(LargeProfileDatabaseTest, NewFilesTakeLargePagesAndOlderFilesKeepTheirs) {
    const auto page_size = [](const std::filesystem::path& file) {
        SQLite::Database raw(file.string());
        return raw.execAndGet("PRAGMA page_size").getInt();
    };
    open().upsert(person("Νέος", "new"));
    EXPECT_EQ(page_size(path), 16384);

    // A file made with SQLite's default pages, as earlier versions made them.
    const auto older = dir / "older.sqlite3";
    {
        SQLite::Database raw(older.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        // The page size must be set before anything is written: SQLite fixes it when the file is
        // first filled, and a database in WAL mode cannot change it. Creating the table then makes
        // it lasting.
        raw.exec("PRAGMA page_size = 4096");
        raw.exec("PRAGMA journal_mode = WAL");
        raw.exec(profile_database::CREATE_METADATA_TABLE);
    }
    // The raw connection is closed at the end of its block, so the store opens a finished file
    // with small pages and just the metadata table, and must add the rest of the schema.
    const EncryptedProfileDatabase db(older, pair, SMALL_LIMIT);
    std::vector<CredentialProfile> given;
    for (int i = 0; i < 300; ++i) given.push_back(person("Παλιός", "user" + std::to_string(i)));
    db.import_profiles(given, "replace", std::nullopt);
    db.upsert(person("Παλιός", "saved"));
    // The 300 imported profiles and the one saved afterwards: bulk and single writes both have to
    // work on the small pages.
    EXPECT_EQ(db.search("παλιος", 500).size(), 301u);
    EXPECT_EQ(db.search("παλιος", 1).front().username, "saved");
    EXPECT_EQ(page_size(older), 4096);
}

TEST_F(LargeProfileDatabaseTest, FieldLookupReadsOnlyIndexes) {
    open().import_profiles(test::sample_profiles(50), "replace", std::nullopt);
    SQLite::Database raw(path.string());
    // Explains the very query text the store uses, so a change to the query or to the index shows
    // up here. Column 3 of the plan holds the readable step.
    SQLite::Statement plan(raw, std::string("EXPLAIN QUERY PLAN ") + profile_database::ID_LOOKUP_QUERY);
    std::string steps;
    while (plan.executeStep()) steps += plan.getColumn(3).getString() + "\n";
    // A covering index answers from the index alone, without visiting the table rows. Requiring
    // this one step also rules out a separate sort, which SQLite would list as a step of its own.
    EXPECT_EQ(steps,
              "SEARCH profile_search_index USING COVERING INDEX idx_profile_search_lookup "
              "(field_priority=? AND token_hash=? AND match_kind=?)\n");
}

TEST_F(LargeProfileDatabaseTest, FindsTheStartOfAnyWordButNotTheMiddleOfOne) {
    const auto db = open();
    db.upsert(person("Κωνσταντίνου", "user", "Μαρία Κωνσταντίνου", "123456789"));
    // Each number is how many of the one stored profile match, so 0 or 1. "ari" typed on the Latin
    // layout is αρι, found inside Μαρία but not at a word start, as 3456 is inside the tax number.
    // The repeated space and missing accent in one query must make no difference.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"σταντ", 0},     {"ντινου", 0},
        {"ari", 0},       {"κων", 1},
        {"μαρία κων", 1}, {"μαρια  κωνσταντινου", 1},
        {"1234", 1},      {"3456", 0},
        {"use", 1},       {"κωνσταντινου μ", 1},  // "μ" begins the label
    };
    for (const auto& [query, found] : cases) EXPECT_EQ(db.search(query).size(), found) << query;
}

TEST_F(LargeProfileDatabaseTest, FindsFullNamesTaxNumbersWithSeparatorsAndTheLatinLayout) {
    // 300 clients over four surnames and three first names; labels name
    // neither, so only the name fields match the names.
    const std::vector<std::string> last_names = {"Ιωάννου", "Παπαδόπουλος", "Νικολάου", "Γεωργίου"};
    const std::vector<std::string> first_names = {"Μαρία", "Νίκος", "Ελένη"};
    std::vector<CredentialProfile> given;
    for (int i = 0; i < 300; ++i) {
        // Surnames repeat every 4 and first names every 3, so a full name repeats every 12: 300 /
        // 12 = 25 profiles for each pair and 300 / 4 = 75 for each surname. The tax numbers run
        // from 100000000 to 100000299, clear of the 123456789 given below.
        auto profile = person(last_names[i % 4], "user" + std::to_string(i), "Πελάτης " + std::to_string(i),
                              std::to_string(100000000 + i));
        profile.owner.first_name = first_names[i % 3];
        given.push_back(profile);
    }
    // Given last, so it is the newest. Its Latin user name and its tax number serve the layout and
    // separator queries; "papad" finds it along with the 75 named Παπαδόπουλος, 76 in all.
    given.push_back(person("Άλλος", "papadakis_user", "Λατινικός χρήστης", "123456789"));
    const auto db = open();
    db.import_profiles(given, "replace", std::nullopt);

    struct Case {
        std::string query;
        std::size_t found;
        std::string first_label;  // empty: not checked
    };
    // Μαρία Ιωάννου: i % 12 == 0, the newest i = 288; Νίκος Παπαδόπουλος: i % 12 == 1.
    const std::vector<Case> cases = {
        {"μαρια ιωαννου", 25, "Πελάτης 288"},
        {"ιωαννου μαρια", 25, "Πελάτης 288"},
        {"ΜΑΡΊΑ  Ιωάννου", 25, "Πελάτης 288"},
        {"νικος παπαδοπουλος", 25, "Πελάτης 289"},
        {"νικοσ παπαδοπουλοσ", 25, "Πελάτης 289"},
        {"μαρ ιω", 25, "Πελάτης 288"},
        {"μαρια ζζζ", 0, ""},            // a word that begins no field
        {"ιωαννου νικολαου", 0, ""},     // both would need the last name
        {"ιωαννου", 75, "Πελάτης 296"},  // one word: the fields' own ranking
        {"123 456 789", 1, "Λατινικός χρήστης"},
        {"123.456.789", 1, "Λατινικός χρήστης"},
        {"123-456-789", 1, "Λατινικός χρήστης"},
        {"123 456 78", 1, "Λατινικός χρήστης"},  // the beginning of a number, in groups of three
        {"ivann", 75, "Πελάτης 296"},  // ιωανν on the Latin layout
        {"mar;ia ivannoy", 25, "Πελάτης 288"},
        {"papad", 76, "Λατινικός χρήστης"},  // the Latin user name first, then παπαδ
    };
    for (const auto& [query, found, first_label] : cases) {
        const auto result = db.search(query);
        EXPECT_EQ(result.size(), found) << query;
        // The size check above does not stop the test when it fails, so the empty result is
        // excluded here before front() is called on it.
        if (!first_label.empty() && !result.empty()) {
            EXPECT_EQ(result.front().label, first_label) << query;
        }
    }
    // Full-name matches are all of Μαρία Ιωάννου, newest first, once each.
    const auto full = db.search("ιωαννου μαρια");
    for (std::size_t i = 0; i < full.size(); ++i) {
        EXPECT_EQ(full[i].owner.last_name, "Ιωάννου");
        EXPECT_EQ(full[i].owner.first_name, "Μαρία");
        // The first result has no neighbour to compare with. Results are ordered by time, so a
        // profile reported twice would be expected side by side.
        if (i > 0) {
            EXPECT_NE(full[i].profile_id, full[i - 1].profile_id);
        }
    }
    // The limit applies to the combined result: the Latin match and the layout matches together
    // stop at 3 and not at 3 each.
    EXPECT_EQ(db.search("papad", 3).size(), 3u);
    // Full names that fill the limit alone: the newest of them, in order.
    std::vector<std::string> newest;
    for (const auto& profile : db.search("ιωαννου μ", 4)) newest.push_back(profile.label);
    // Profiles with this full name lie 12 apart, so the four newest count down from 288 in steps
    // of 12.
    EXPECT_EQ(newest, (std::vector<std::string>{"Πελάτης 288", "Πελάτης 276", "Πελάτης 264", "Πελάτης 252"}));
}

TEST_F(LargeProfileDatabaseTest, SavingAgainKeepsCreatedAtAndMovesTheProfileToTheTop) {
    const auto db = open();
    auto first = person("Α", "first");
    db.upsert(first);
    db.upsert(person("Β", "second"));
    const auto created = column_of(first.profile_id, "created_at");
    const auto updated = column_of(first.profile_id, "updated_at");
    // Saved later, the second profile leads at first; the save of the renamed one below must
    // reverse this.
    EXPECT_EQ(db.search("").front().username, "second");

    first.label = "  renamed  ";
    db.upsert(first);
    EXPECT_EQ(column_of(first.profile_id, "created_at"), created);
    // Strictly greater, even for saves made right after each other, because the order of newest
    // results depends on these times.
    EXPECT_GT(column_of(first.profile_id, "updated_at"), updated);
    // The spaces around the label are gone: saving trims it before storing.
    EXPECT_EQ(db.search("").front().label, "renamed");
    EXPECT_EQ(db.all_profiles().front().label, "renamed");  // still the oldest created
    EXPECT_EQ(db.count(), 2);
    // The old index rows went with the old label.
    EXPECT_TRUE(db.search("α").size() == 1 && db.search("renamed").size() == 1);
    // The last name stays Α throughout, so a search for α keeps finding the profile; what must
    // vanish is just the index entries made from the previous label.
    first.label = "other";
    db.upsert(first);
    EXPECT_TRUE(db.search("renamed").empty());
}

TEST_F(LargeProfileDatabaseTest, GetDeleteAndTheDefaultProfile) {
    const auto db = open();
    const auto kept = person("Α", "a");
    const auto removed = person("Β", "b");
    db.upsert(kept);
    db.upsert(removed);
    EXPECT_EQ(db.get(kept.profile_id), kept);
    // No id, an empty id and an unknown id all give an empty result and not an error, so callers
    // can pass on an optional id as it is.
    EXPECT_EQ(db.get(std::nullopt), std::nullopt);
    EXPECT_EQ(db.get(""), std::nullopt);
    EXPECT_EQ(db.get("unknown"), std::nullopt);

    db.set_default_profile_id(removed.profile_id);
    EXPECT_EQ(db.get_default_profile_id(), removed.profile_id);
    db.delete_profile(removed.profile_id);
    // Deleting the default profile also clears the setting, so it cannot point at a row that is
    // gone.
    EXPECT_EQ(db.get_default_profile_id(), std::nullopt);
    EXPECT_EQ(db.get(removed.profile_id), std::nullopt);
    EXPECT_TRUE(db.search("β").empty());
    // Deleting an id that was never stored is no error; an exception here would fail the test.
    db.delete_profile("never stored");

    db.set_default_profile_id(kept.profile_id);
    db.delete_profile(removed.profile_id);
    EXPECT_EQ(db.get_default_profile_id(), kept.profile_id);  // another deletion leaves it
    // An id without a profile does not leave the previous default in place: reading the default
    // afterwards gives nothing, although kept is still stored.
    db.set_default_profile_id("no such profile");
    EXPECT_EQ(db.get_default_profile_id(), std::nullopt);
    db.set_default_profile_id(kept.profile_id);
    db.set_default_profile_id(std::nullopt);
    EXPECT_EQ(db.get_default_profile_id(), std::nullopt);

    db.set_default_profile_id(kept.profile_id);
    // Clears while a default is set, so the setting and the index rows must go together with the
    // profiles.
    db.clear();
    EXPECT_EQ(db.count(), 0);
    EXPECT_EQ(db.get_default_profile_id(), std::nullopt);
    EXPECT_TRUE(db.search("α").empty());
    db.upsert(kept);  // the key survives clear: the index still works
    EXPECT_EQ(db.search("α").size(), 1u);
}

TEST_F(LargeProfileDatabaseTest, InvalidProfilesAreNotSaved) {
    const auto db = open();
    auto invalid = person("Α", "a");
    // Not empty but blank: since labels are trimmed when saved, nothing would be left of this one.
    // The caller sees the general save message, not the reason.
    invalid.label = "   ";
    EXPECT_EQ(error_of([&] { db.upsert(invalid); }), "Δεν ήταν δυνατή η αποθήκευση του προφίλ.");
    EXPECT_EQ(db.count(), 0);
    // One below the smallest limit is refused by the constructor itself, with the error type for
    // bad arguments.
    EXPECT_THROW(EncryptedProfileDatabase(path, pair, SMALL_LIMIT - 1), InvalidValueError);
}

TEST_F(LargeProfileDatabaseTest, LimitStopsNewProfilesButNotChangesToStoredOnes) {
    const auto db = open();
    auto profiles = test::sample_profiles(static_cast<int>(SMALL_LIMIT));
    // Fills the database to exactly its limit, which is still allowed: the counts are 10000 taken
    // and none skipped.
    EXPECT_EQ(db.import_profiles(profiles, "replace", profiles[3].profile_id), (ImportCounts{10000, 0}));
    EXPECT_EQ(db.count(), SMALL_LIMIT);
    EXPECT_EQ(error_of([&] { db.upsert(person("Νέος", "new")); }),
              "Η βάση έχει φτάσει το όριο των 10000 προφίλ.");
    // A save under a stored id replaces its row and does not raise the count, so it must pass in a
    // full database where the new profile above was refused.
    profiles[5].label = "changed";
    db.upsert(profiles[5]);
    EXPECT_EQ(db.get(profiles[5].profile_id)->label, "changed");

    // Over the limit in either mode: everything stays as it was.
    const auto one_more = std::vector<CredentialProfile>{person("Νέος", "new")};
    EXPECT_EQ(error_of([&] { db.import_profiles(one_more, "merge", std::nullopt); }),
              "Η εισαγωγή υπερβαίνει το όριο των 10000 προφίλ.");
    auto too_many = test::sample_profiles(static_cast<int>(SMALL_LIMIT) + 1);
    EXPECT_EQ(error_of([&] { db.import_profiles(too_many, "replace", std::nullopt); }),
              "Το backup υπερβαίνει το όριο των 10000 προφίλ.");
    // Three profiles with a limit of 2 passed to this one import: the call's own limit applies
    // although the database would allow 10000, and the message names the smaller number.
    too_many.resize(3);
    EXPECT_EQ(error_of([&] { db.import_profiles(too_many, "replace", std::nullopt, 2); }),
              "Το backup υπερβαίνει το όριο των 2 προφίλ.");
    // The refused replacements must not have deleted anything on the way: count, default and the
    // search index are each checked.
    EXPECT_EQ(db.count(), SMALL_LIMIT);
    EXPECT_EQ(db.get_default_profile_id(), profiles[3].profile_id);
    EXPECT_EQ(db.search("user9999").size(), 1u);
}

TEST_F(LargeProfileDatabaseTest, MergeSkipsTheSameIdAndTheSameNormalizedUserName) {
    const auto db = open();
    const auto stored = person("Α", "Χρήστης.Ένα");
    db.upsert(stored);
    auto same_id = person("Β", "other");
    // The same id under a different user name, so that the id alone is the reason to skip it.
    same_id.profile_id = stored.profile_id;
    const std::vector<CredentialProfile> given = {
        person("Γ", "ΧΡΗΣΤΗΣ.ΕΝΑ"),     // differs only by case and accents
        person("Δ", "  χρήστης.ένα "),  // and by spaces around
        same_id,
        person("Ε", "fresh"),
        person("Ζ", "FRESH"),  // the same as one taken earlier in this import
        person("Η", "another"),
    };
    // Ε and Η are taken; Γ and Δ match the stored user name, same_id the stored id and Ζ the user
    // name of Ε, which makes four skipped. The default is Ε, a profile this import adds.
    EXPECT_EQ(db.import_profiles(given, "merge", given[3].profile_id), (ImportCounts{2, 4}));
    EXPECT_EQ(labels_of(db.all_profiles()), (std::vector<std::string>{"Α", "Ε", "Η"}));
    EXPECT_EQ(db.get_default_profile_id(), given[3].profile_id);
    EXPECT_EQ(db.search("").front().label, "Η");  // the last given is the newest
}

TEST_F(LargeProfileDatabaseTest, ReplaceKeepsTheLastVersionOfARepeatedId) {
    const auto db = open();
    db.upsert(person("Παλιός", "old"));
    auto first = person("Α", "a");
    auto second = person("Β", "b");
    // The copy keeps the id, so the import gets one id twice with different labels.
    auto first_again = first;
    first_again.label = "Α2";
    // The count covers the three profiles given, although the repeated id leaves two stored. The
    // default names an id that is not among them and so ends up unset.
    EXPECT_EQ(db.import_profiles({first, second, first_again}, "replace", "unknown id"),
              (ImportCounts{3, 0}));
    EXPECT_EQ(labels_of(db.all_profiles()), (std::vector<std::string>{"Α2", "Β"}));
    // The repeated profile is first in both lists: it keeps the creation place of its first
    // appearance and takes the update time of its last.
    EXPECT_EQ(labels_of(db.search("")), (std::vector<std::string>{"Α2", "Β"}));
    EXPECT_EQ(db.get_default_profile_id(), std::nullopt);
    EXPECT_TRUE(db.search("παλιος").empty());
}

TEST_F(LargeProfileDatabaseTest, InvalidImportArgumentsChangeNothing) {
    const auto db = open();
    db.upsert(person("Α", "a"));
    auto invalid = person("Β", "b");
    // In the first case below this profile follows a valid one, so the valid one must not have
    // been stored by the time the bad password is noticed.
    invalid.password = "";
    struct Case {
        std::vector<CredentialProfile> profiles;
        std::string mode;
        std::optional<std::int64_t> limit;
        std::string message;
    };
    // Each case breaks one argument and leaves the others valid, so the message shows which check
    // refused it. A limit of 0 is refused as an argument and not treated as a full database.
    const std::vector<Case> cases = {
        {{person("Γ", "c"), invalid}, "replace", std::nullopt, "Invalid profile password"},
        {{person("Γ", "c")}, "append", std::nullopt, "Invalid import mode"},
        {{person("Γ", "c")}, "replace", 0, "Invalid profile limit"},
    };
    for (const auto& c : cases) {
        try {
            db.import_profiles(c.profiles, c.mode, std::nullopt, c.limit);
            // Reached only when the import raises nothing, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.message;
        } catch (const InvalidValueError& error) {
            EXPECT_STREQ(error.what(), c.message.c_str());
        }
    }
    // The profile saved beforehand is still the only one, although every case but one asked for a
    // replacement.
    EXPECT_EQ(labels_of(db.all_profiles()), std::vector<std::string>{"Α"});
}

// A protection pair that fails after a number of successful protects.
ProtectionPair failing_after(ProtectionPair pair, int protects) {
    // Copies of the pair copy the function too, so the counter is held by a shared pointer and
    // they count together. Being atomic, it stays right if several threads protect at once.
    auto remaining = std::make_shared<std::atomic<int>>(protects);
    return {[pair, remaining](std::span<const std::uint8_t> data) {
                // Counts down before comparing: with 1200, the first 1200 calls leave 1199 down to
                // 0 and pass, and the next leaves -1 and throws.
                if (--*remaining < 0)
                    throw CredentialStoreError("Τα Windows δεν μπόρεσαν να κρυπτογραφήσουν τους κωδικούς.");
                return pair.protect(data);
            },
            pair.unprotect};
}

TEST_F(LargeProfileDatabaseTest, AFailedReplaceImportLeavesEverythingAsItWas) {
    const auto profiles = test::sample_profiles(1500);  // large enough to rebuild the lookup index
    open().import_profiles(profiles, "replace", profiles[7].profile_id);
    const auto before = open().all_profiles();

    // The import below has 1300 payloads to protect and the pair gives out after at most 1200, so
    // it fails well into its work and not at the start.
    const EncryptedProfileDatabase failing(path, failing_after(pair, 1200), SMALL_LIMIT);
    EXPECT_EQ(
        error_of([&] { failing.import_profiles(test::sample_profiles(1300), "replace", std::nullopt); }),
        "Η εισαγωγή στη βάση προφίλ απέτυχε.");
    const auto db = open();
    EXPECT_EQ(db.all_profiles(), before);
    EXPECT_EQ(db.get_default_profile_id(), profiles[7].profile_id);
    // user1499 is in the old set but would not be in the new one of 1300, so finding it shows that
    // the old index rows are back, not just the profiles.
    EXPECT_EQ(labels_of(db.search("user1499")), std::vector<std::string>{profiles[1499].label});
    EXPECT_EQ(db.search("παπαδοπουλου", 500).size(), 500u);
}

// The blind index as written in bulk (several rows to a statement, the lookup
// index built afterwards) and by a single save: each profile's rows are
// exactly those of the indexing rules, read through the table and through the
// lookup index alike.
TEST_F(LargeProfileDatabaseTest, StoredIndexRowsAreExactlyThoseOfEachProfile) {
    auto profiles = test::sample_profiles(1500);  // large enough to rebuild the lookup index
    open().import_profiles(profiles, "replace", std::nullopt);
    // Changed and saved singly after the bulk import, so the comparison covers both ways of
    // writing, and leftover rows of the old label would make it fail.
    profiles[3].label = "Νέα ετικέτα, άλλες λέξεις 3";
    open().upsert(profiles[3]);

    SQLite::Database raw(path.string());
    // The hashes depend on the database's own random key, so it has to be read and unprotected
    // from this file before the expected rows can be computed.
    const profile_database::SearchKey key = profile_database::_search_key(raw, pair);
    BlindTokenHasher hasher(key.bytes());
    // SQLite refuses INDEXED BY when the query cannot use that index; the condition on its first
    // column makes it usable without leaving out rows of the known fields. NOT INDEXED reads the
    // table itself.
    for (const char* source :
         {"profile_search_index INDEXED BY idx_profile_search_lookup WHERE field_priority >= 0",
          "profile_search_index NOT INDEXED"}) {
        std::map<std::string, std::vector<IndexRow>> stored;
        SQLite::Statement query(
            raw, std::string("SELECT profile_id, field_priority, match_kind, token_hash FROM ") + source);
        while (query.executeStep()) {
            IndexRow row{query.getColumn(1).getInt(), query.getColumn(2).getInt(), {}};
            // Must hold before the copy below, which takes 32 bytes whatever the column holds; the
            // assertion stops the test otherwise.
            ASSERT_EQ(query.getColumn(3).getBytes(), 32);
            std::memcpy(row.token_hash.data(), query.getColumn(3).getBlob(), 32);
            stored[query.getColumn(0).getString()].push_back(row);
        }
        // Equal counts rule out rows under ids that belong to no profile. A profile without rows
        // would get an empty list from the map and fail its own comparison.
        ASSERT_EQ(stored.size(), profiles.size()) << source;
        for (const auto& profile : profiles) {
            auto& rows = stored[profile.profile_id];
            // The query asks for no order, so the rows are sorted before they are compared with
            // the expected list. Comparing whole lists also catches a row stored twice.
            std::sort(rows.begin(), rows.end());
            EXPECT_EQ(rows, _index_rows(hasher, profile)) << source << " " << profile.label;
        }
    }
}

TEST_F(LargeProfileDatabaseTest, AnotherSchemaVersionIsRefused) {
    open();
    // The cast keeps the value a blob, as the store writes it, so the version differs in its
    // number alone and not in its type.
    execute_raw("UPDATE metadata SET value = CAST('2' AS BLOB) WHERE key = 'schema_version'");
    EXPECT_EQ(error_of([&] { open(); }), "Η έκδοση της τοπικής βάσης προφίλ δεν υποστηρίζεται.");
}

TEST_F(LargeProfileDatabaseTest, AFileThatIsNoDatabaseCannotBeOpenedAndIsNotOverwritten) {
    // 8192 bytes without the SQLite header, so the file is no database at all. It must neither be
    // taken for a new one nor be replaced, which the last check compares byte by byte.
    test::write_file(path, std::string(8192, 'x'));
    EXPECT_EQ(error_of([&] { open(); }),
              "Η βάση προφίλ «" + path.string() +
                  "» είναι κατεστραμμένη και δεν μπορεί να διαβαστεί. Μπορείτε να επαναφέρετε τα προφίλ από "
                  "αντίγραφο ασφαλείας.");
    EXPECT_EQ(test::read_file_bytes(path), std::string(8192, 'x'));
}

TEST_F(LargeProfileDatabaseTest, AnotherUsersKeyIsRefusedWhenTheDatabaseOpensAndLosesNothing) {
    const auto stored = person("Α", "a");
    open().upsert(stored);
    const std::string key_message = "Το κλειδί αναζήτησης δεν μπόρεσε να αποκρυπτογραφηθεί από τα Windows.";
    // The search key is unprotected while opening, so a foreign user is turned away at once,
    // before a call could write under the wrong key.
    EXPECT_EQ(error_of([&] { EncryptedProfileDatabase(path, other_pair, SMALL_LIMIT); }), key_message);

    // The key file changes under an open database (a restored home folder):
    // clear and imports are refused instead of deleting what the right key
    // still reads.
    auto foreign_key = std::make_shared<std::atomic<bool>>(false);
    // Protecting keeps to the right key; unprotecting looks at the shared flag on each call. The
    // store can thus open normally, and its key becomes unreadable when the flag is set.
    const ProtectionPair switching{pair.protect, [this, foreign_key](std::span<const std::uint8_t> blob) {
                                       return *foreign_key ? other_pair.unprotect(blob)
                                                           : pair.unprotect(blob);
                                   }};
    const EncryptedProfileDatabase db(path, switching, SMALL_LIMIT);
    *foreign_key = true;
    EXPECT_EQ(error_of([&] { db.clear(); }), key_message);
    EXPECT_EQ(error_of([&] { db.import_profiles({person("Β", "b")}, "replace", std::nullopt); }),
              key_message);
    EXPECT_EQ(error_of([&] { db.import_profiles({person("Β", "b")}, "merge", std::nullopt); }), key_message);
    EXPECT_EQ(error_of([&] { db.upsert(person("Β", "b")); }), key_message);
    // Reading by id fails on the payload and not on the search key, hence the other message.
    EXPECT_EQ(error_of([&] { db.get(stored.profile_id); }),
              "Ένα αποθηκευμένο προφίλ είναι κατεστραμμένο ή δεν ανήκει στον τρέχοντα χρήστη Windows.");
    // Opened again with the right key, the profile is intact: clear and the replace import were
    // refused before they deleted anything.
    EXPECT_EQ(open().all_profiles(), std::vector<CredentialProfile>{stored});
}

TEST_F(LargeProfileDatabaseTest, APayloadMovedIntoAnotherRowIsDamaged) {
    const auto db = open();
    const auto first = person("Α", "a");
    const auto second = person("Β", "b");
    db.upsert(first);
    db.upsert(second);
    // Both payloads were protected with the same key, so the moved one decrypts without trouble.
    // What gives it away is the id inside it, which no longer equals that of its row.
    execute_raw(
        "UPDATE profiles SET encrypted_payload = (SELECT encrypted_payload FROM profiles WHERE profile_id = "
        "'" +
        second.profile_id + "') WHERE profile_id = '" + first.profile_id + "'");
    const std::string payload_message =
        "Ένα αποθηκευμένο προφίλ είναι κατεστραμμένο ή δεν ανήκει στον τρέχοντα χρήστη Windows.";
    EXPECT_EQ(error_of([&] { db.get(first.profile_id); }), payload_message);
    // The searches reach the damaged row too, the blank one by listing it and the other by its
    // index entry. They report it and do not return the second profile's data under the first
    // one's name.
    EXPECT_EQ(error_of([&] { db.search(""); }), payload_message);
    EXPECT_EQ(error_of([&] { db.search("α"); }), payload_message);
    EXPECT_EQ(error_of([&] { db.all_profiles(); }), payload_message);
    // The damage is confined to one row: the profile whose payload was copied still reads
    // normally.
    EXPECT_EQ(db.get(second.profile_id), second);
}

TEST_F(LargeProfileDatabaseTest, FolderAndFilesAreTheOwnersAloneWhateverTheUmask) {
    // With this mask new files would normally be readable by everyone, so the strict modes below
    // must come from the store itself. The mask belongs to the whole process, so the old one is
    // put back.
    const mode_t previous = ::umask(022);
    const auto db = open();
    db.upsert(person("Α", "a"));
    SQLite::Database reader(path.string(),
                            SQLite::OPEN_READONLY);  // keeps the WAL and shared memory in place
    SQLite::Statement read(reader, "SELECT COUNT(*) FROM profiles");
    // The step begins a read and the statement stays open, so SQLite keeps the WAL and shared
    // memory files, which it removes when the last connection closes.
    read.executeStep();
    db.upsert(person("Β", "b"));
    ::umask(previous);
    auto mode_of = [](const std::filesystem::path& file) {
        struct stat status {};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        // Keeps just the permission bits; st_mode also holds the file type, which would spoil the
        // comparison.
        return status.st_mode & 0777;
    };
    EXPECT_EQ(mode_of(path.parent_path()), 0700u);
    for (const char* suffix : {"", "-wal", "-shm"})
        EXPECT_EQ(mode_of(path.string() + suffix), 0600u) << suffix;

    // A database left open to others by an older version is closed to them.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    open();
    // Opening is enough to tighten the mode; no write is needed.
    EXPECT_EQ(mode_of(path), 0600u);
}

TEST_F(LargeProfileDatabaseTest, MissingOrMalformedSearchKey) {
    const auto db = open();
    db.upsert(person("Α", "a"));
    // Protected with the right pair, so it unprotects well and fails on its length alone: 16 bytes
    // instead of 32.
    const Bytes short_key = pair.protect(Bytes(16, 1));
    std::string hex;
    // Spells the blob for an SQL x'..' literal, two digits to a byte with the high half first: the
    // byte 31 becomes 1f.
    for (const auto byte : short_key)
        hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    execute_raw("UPDATE metadata SET value = x'" + hex + "' WHERE key = 'search_key'");
    EXPECT_EQ(error_of([&] { db.search("α"); }), "Το κλειδί αναζήτησης της βάσης δεν είναι έγκυρο.");
    execute_raw("DELETE FROM metadata WHERE key = 'search_key'");
    // A missing key is reported and not quietly replaced: rows hashed with the old key could not
    // be found with a new one. The refused save leaves the count at 1.
    EXPECT_EQ(error_of([&] { db.upsert(person("Β", "b")); }), "Λείπει το κλειδί αναζήτησης της βάσης.");
    EXPECT_EQ(db.count(), 1);
}

TEST_F(LargeProfileDatabaseTest, ADamagedPayloadIsReportedAsSuch) {
    const auto db = open();
    const auto stored = person("Α", "a");
    db.upsert(stored);
    // Readable JSON that unprotects correctly but has another version and lacks the profile's
    // fields, so the failure comes from checking the content, not from decryption.
    const std::string not_a_profile = "{\"version\":2,\"id\":\"x\"}";
    const Bytes blob = pair.protect(Bytes(not_a_profile.begin(), not_a_profile.end()));
    SQLite::Database raw(path.string(), SQLite::OPEN_READWRITE);
    // There is no WHERE clause, so it would change every row; the test has stored just one.
    SQLite::Statement update(raw, "UPDATE profiles SET encrypted_payload = ?");
    update.bind(1, blob.data(), static_cast<int>(blob.size()));
    update.exec();
    EXPECT_EQ(error_of([&] { db.get(stored.profile_id); }),
              "Ένα αποθηκευμένο προφίλ είναι κατεστραμμένο ή δεν ανήκει στον τρέχοντα χρήστη Windows.");
}

TEST_F(LargeProfileDatabaseTest, TwoWritersAtOnceBothSucceed) {
    const auto db = open();
    constexpr int EACH = 25;
    std::atomic<int> failures = 0;
    // The prefix keeps user names apart between the threads and from the imported samples. The
    // merge would skip a user name already stored, and the final count would then fall short.
    auto writer = [&](const std::string& prefix) {
        for (int i = 0; i < EACH; ++i) {
            try {
                db.upsert(person(prefix + std::to_string(i), prefix + "_user_" + std::to_string(i)));
            } catch (const std::exception&) {
                // Counted and not passed on, since an exception leaving a thread's function ends
                // the whole program.
                ++failures;
            }
        }
    };
    std::thread first(writer, "first");
    std::thread second([&] { db.import_profiles(test::sample_profiles(1200), "merge", std::nullopt); });
    std::thread third(writer, "third");
    first.join();
    second.join();
    third.join();
    EXPECT_EQ(failures, 0);
    // 25 saves from each of two threads and 1200 merged profiles make 1250, so none was lost or
    // skipped while all three wrote through the same store object.
    EXPECT_EQ(db.count(), 2 * EACH + 1200);
}

TEST_F(LargeProfileDatabaseTest, AWriterWaitsForAnotherWritersLock) {
    const auto db = open();
    SQLite::Database holder(path.string(), SQLite::OPEN_READWRITE);
    // Takes the write lock at once; a plain BEGIN would wait until the first write and hold nobody
    // up.
    holder.exec("BEGIN IMMEDIATE");
    // The commit has to come from another thread, because this one is held in upsert until the
    // lock is free. The store's default wait must therefore be longer than these 400 milliseconds.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        holder.exec("COMMIT");
    });
    db.upsert(person("Α", "a"));  // waits for the commit, then succeeds
    // Joined before holder is used again, so the two threads never work with that connection at
    // once.
    release.join();
    EXPECT_EQ(db.count(), 1);

    // A wait of 100 milliseconds makes the refusal quick; nobody releases the lock this time.
    const EncryptedProfileDatabase impatient(path, pair, SMALL_LIMIT, std::chrono::milliseconds(100));
    holder.exec("BEGIN IMMEDIATE");
    // The other writer holds the file past the wait: told as a file held by another program.
    const std::string held = " " + file_fault_message(FileFault::held_open, path);
    EXPECT_EQ(error_of([&] { impatient.upsert(person("Β", "b")); }),
              "Δεν ήταν δυνατή η αποθήκευση του προφίλ." + held);
    EXPECT_EQ(error_of([&] { impatient.clear(); }), "Δεν ήταν δυνατή η διαγραφή των προφίλ." + held);
    // In WAL mode a reader sees the last committed state while another connection holds the write
    // lock, so the profile saved earlier is found.
    EXPECT_EQ(impatient.search("α").size(), 1u);  // readers go on during the write
    holder.exec("ROLLBACK");
}

}  // namespace
}  // namespace pelora
