// The window when the disk fails it, on real small file systems (a tmpfs
// mounted for the test, which needs root) and real damaged files: a backup
// export onto a full stick, imports into a store whose disk fills, a profile
// save that cannot be written, a damaged store, damaged settings files and a
// damaged protected file. Each ends with its Greek message and loses nothing.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/paths.h"
#include "gui/backup_jobs.h"
#include "gui/profile_panel.h"
#include "gui/window_memory.h"
#include "isolated_home.h"
#include "profile_fixtures.h"
#include "profiles/profile_backup.h"
#include "profiles/store_faults.h"
#include "qtest_isolated_main.h"
#include "small_disk.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// This is only an upper limit: QTRY_VERIFY_WITH_TIMEOUT goes on as soon as its condition holds, so
// a generous value slows nothing but a failing run.
constexpr int JOB_LIMIT_MS = 120000;  // scrypt under the sanitizers on a loaded machine
// write_backup() seals with this password and the scripted dialogs type it back, so both sides
// must use the same constant for an import to get as far as the store.
const QString PASSWORD = QStringLiteral("correct horse battery");

// A count of 3 with "Γραφείο" and "office" gives the labels "Γραφείο 0" to "Γραφείο 2" and the
// usernames "office-0" to "office-2". verify_intact() searches by username and looks at the first
// hit, which suits small counts: from eleven profiles on, "office-1" is also the beginning of
// "office-10".
std::vector<CredentialProfile> numbered_profiles(int count, const std::string& prefix,
                                                 const std::string& user) {
    std::vector<CredentialProfile> profiles;
    for (int n = 0; n < count; ++n) {
        const std::string number = std::to_string(n);
        profiles.push_back(make_profile(
            {prefix + " " + number, user + "-" + number, "Παπαδόπουλος" + number, "Γιώργος", "", "Αθήνα"}));
    }
    return profiles;
}

// The list must not be empty, because the id of its first profile goes into the backup and front()
// on an empty vector is undefined.
void write_backup(const fs::path& path, const std::vector<CredentialProfile>& profiles) {
    const auto bytes = create_encrypted_profile_backup(
        credential_profiles_to_backup_data(profiles, profiles.front().profile_id, 100000),
        PASSWORD.toStdString());
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Polled after a click that starts a database job. The job can outlast the click, so dialogs, log
// and files are checked only once this turns false.
bool busy(WindowHarness& h) { return h.window->profile_panel()->database_busy(); }

QString quoted(const fs::path& path) {
    return QStringLiteral("«%1»").arg(QString::fromStdString(path.string()));
}

// The sentence that the export, import and save messages have in common; each test puts its own
// opening before it. It names the file the user knows, the backup or the store, so a message about
// some working file would not match.
QString disk_full(const fs::path& file) {
    return QStringLiteral("Δεν υπάρχει αρκετός ελεύθερος χώρος στον δίσκο για το αρχείο %1.")
        .arg(quoted(file));
}

// Directory iteration has no fixed order, so the names are sorted before they are compared with a
// list. Names that start with a dot are included, and a dot sorts before the letters: ".filler"
// comes before "office.tqprofilebackup".
std::vector<fs::path> names_in(const fs::path& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The files beside `file` set aside for it: "<stem>.damaged-<date><extension>".
std::vector<fs::path> set_aside(const fs::path& file) {
    // For "professional_profiles.sqlite3" a match begins with "professional_profiles.damaged-" and
    // ends with ".sqlite3". The store itself lacks the ".damaged-" part and is not counted. The
    // order is whatever the folder gives, so callers check that there is exactly one before they
    // take the front.
    std::vector<fs::path> found;
    const std::string prefix = file.stem().string() + ".damaged-";
    for (const auto& entry : fs::directory_iterator(file.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(file.extension().string()))
            found.push_back(entry.path());
    }
    return found;
}

// Every stored profile readable and found again by search.
void verify_intact(const EncryptedProfileDatabase& store, const std::vector<CredentialProfile>& expected) {
    // The comparison covers the order of the profiles as well as their fields. The search that
    // follows goes through a separate call, so a store that lists its profiles but no longer finds
    // them fails too. A failed check returns from this helper only: the test is marked as failed,
    // but its caller carries on.
    QCOMPARE(store.all_profiles(), expected);
    for (const auto& profile : expected) {
        const auto found = store.search(profile.username);
        QVERIFY2(!found.empty() && found.front().profile_id == profile.profile_id, profile.username.c_str());
    }
}

}  // namespace

class DiskFaultsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function, also after one that failed, so the next test
    // does not start on the store of the one before.
    void cleanup() { remove_window_database(); }

    void exportOntoAFullStickKeepsTheEarlierBackup() {
        seed_profiles(numbered_profiles(3, "Γραφείο", "office"));
        TemporaryDirectory home("export");
        SmallDisk stick;
        // mount() answers with a reason, and an empty one means success. Without the right to
        // mount, the test is skipped rather than failed.
        if (const std::string why = stick.mount(home / "stick", 256); !why.empty()) QSKIP(why.c_str());
        const fs::path target = stick.folder() / "office.tqprofilebackup";
        // The earlier backup has to be in place before the disk is filled, since there is no room
        // for it afterwards.
        write_file(target, "previous backup");
        stick.fill();

        WindowHarness h;
        // Answers are taken in the order the dialogs appear: the password, its repetition, then
        // the target file. They are queued before the click because the dialogs open while it is
        // being handled.
        h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
        h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
        h.dialogs->answers.push_back(QString::fromStdString(target.string()));
        h.child<QPushButton>("export_backup_button")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);

        const QString message =
            QStringLiteral("Το αρχείο backup δεν μπόρεσε να αποθηκευτεί. ") + disk_full(target);
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Αποτυχία εξαγωγής"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text, message);
        // The log line carries the system's error number and text. The dialog does not: its text
        // was compared as a whole just above.
        QVERIFY2(h.window->log_text().contains(QStringLiteral("• Αποτυχία εξαγωγής: ") + message +
                                               QStringLiteral(" [errno 28: No space left on device]")),
                 qPrintable(h.window->log_text()));
        // The old content is compared byte for byte, and the listing after it shows that the
        // failed export left no partial file on the stick.
        QCOMPARE(read_file_bytes(target), std::string("previous backup"));
        QCOMPARE(names_in(stick.folder()), (std::vector<fs::path>{".filler", "office.tqprofilebackup"}));
    }

    // A disk that fills while the backup's profiles are written: the one
    // transaction rolls back, in either mode.
    void importsIntoAFillingDiskChangeNothing() {
        TemporaryDirectory home("import");
        SmallDisk disk;
        if (const std::string why = disk.mount(home / "data", 2048); !why.empty()) QSKIP(why.c_str());
        const fs::path store_path = disk.folder() / "professional_profiles.sqlite3";
        const auto stored = numbered_profiles(3, "Γραφείο", "office");
        auto store = std::make_shared<const EncryptedProfileDatabase>(store_path);
        // The second profile is made the default, not the first. The backup carries the id of its
        // own first profile, so a default taken over from it would show in the last check of the
        // loop.
        store->import_profiles(stored, "replace", stored[1].profile_id);
        // The backup lies in the home folder, outside the small disk mounted at "data", so it
        // takes none of the scarce room. Its 300 profiles against the 3 stored ones make the
        // import need far more space than is left.
        write_backup(home / "office.tqprofilebackup", numbered_profiles(300, "Αντίγραφο", "backup"));
        disk.fill(96 * 1024);  // room to open the store, not for what the import writes

        // Both rounds use the same store on the same full disk. The second one therefore also
        // shows that a failed import leaves the store usable for another attempt.
        for (const YesNoCancel mode : {YesNoCancel::no, YesNoCancel::yes}) {  // replace, then merge
            WindowHarness h(store);
            h.dialogs->answers.push_back(QString::fromStdString((home / "office.tqprofilebackup").string()));
            h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
            h.dialogs->answers.push_back(mode);
            h.child<QPushButton>("import_backup_button")->click();
            QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
            const QString message =
                QStringLiteral("Η εισαγωγή στη βάση προφίλ απέτυχε. ") + disk_full(store_path) +
                QStringLiteral(" Η εισαγωγή ακυρώθηκε. Τα αποθηκευμένα προφίλ δεν άλλαξαν.");
            QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text, message);
            // 13 is SQLite's code for a full database or disk. It goes to the log, while the
            // dialog keeps to the plain sentences compared above.
            QVERIFY(h.window->log_text().contains(QStringLiteral("[SQLite 13: database or disk is full]")));
            verify_intact(*store, stored);
            QCOMPARE(store->get_default_profile_id(), stored[1].profile_id);
        }
    }

    void aProfileSaveThatFailsKeepsWhatWasTyped() {
        TemporaryDirectory home("save");
        SmallDisk disk;
        if (const std::string why = disk.mount(home / "data", 1024); !why.empty()) QSKIP(why.c_str());
        const fs::path store_path = disk.folder() / "professional_profiles.sqlite3";
        auto store = std::make_shared<const EncryptedProfileDatabase>(store_path);
        // The store and the window are opened while there is still room, so the first thing to
        // meet the full disk is the save itself.
        WindowHarness h(store);
        disk.fill(40 * 1024);

        ScriptedDialogs::ProfileForm typed;
        typed.label = QStringLiteral("Νέος πελάτης");
        typed.username = QStringLiteral("neos-pelatis");
        typed.password = QStringLiteral("Kodikos-1");
        h.dialogs->answers.push_back(typed);
        // The hook runs when a dialog is shown. Room is freed only at the error, after the first
        // save has failed, so the second save can succeed. The capture by reference holds because
        // the disk is declared before the harness and so outlives it.
        h.dialogs->on_shown = [&](const ShownDialog& shown) {
            if (shown.kind == QStringLiteral("error")) disk.release();  // the person makes room meanwhile
        };
        // An empty form changes nothing in the editor. Whatever the second save stores can
        // therefore come only from what the editor kept after the failure.
        h.dialogs->answers.push_back(ScriptedDialogs::ProfileForm{});  // saved again, unchanged
        h.child<QPushButton>("new_profile_button")->click();

        const ShownDialog* failed = h.dialogs->last(QStringLiteral("error"));
        QVERIFY(failed != nullptr);
        QCOMPARE(failed->title, QStringLiteral("Αποτυχία αποθήκευσης"));
        QCOMPARE(failed->text,
                 QStringLiteral("Δεν ήταν δυνατή η αποθήκευση του προφίλ. ") + disk_full(store_path));
        // The editor came back on what was typed, and the second save kept it.
        QCOMPARE(h.dialogs->last(QStringLiteral("profile_editor"))->text, QStringLiteral("Νέος πελάτης"));
        // The dialogs have all been answered within the click, so the store can be read without
        // waiting. Exactly one profile means that the failed attempt left no record of its own.
        const auto saved = store->all_profiles();
        QCOMPARE(saved.size(), std::size_t(1));
        QCOMPARE(saved.front().username, std::string("neos-pelatis"));
        QCOMPARE(saved.front().password, std::string("Kodikos-1"));
    }

    void aDamagedStoreIsSetAsideWithConsent() {
        const auto stored = numbered_profiles(200, "Γραφείο", "office");
        seed_profiles(stored);
        const fs::path store_path = PROFILE_DATABASE_PATH();
        // The temporary connection closes at the end of this statement, before the file is read as
        // plain bytes on the next line.
        SQLite::Database(store_path.string(), SQLite::OPEN_READWRITE).exec("VACUUM");  // every page in use
        const std::string bytes = read_file_bytes(store_path);
        // Two faults of a power cut on a cheap disk: the first page, and a page in the middle of the
        // profiles.
        std::size_t middle_page = 0;
        {
            // The block closes this connection before the file is overwritten. The query asks
            // SQLite's dbstat table for the leaf pages of the profiles and takes the one halfway:
            // of 7 leaves it skips 3 and returns the fourth.
            SQLite::Database db(store_path.string());
            SQLite::Statement query(db,
                                    "SELECT pageno FROM dbstat WHERE name = 'profiles' AND pagetype = 'leaf' "
                                    "ORDER BY pageno LIMIT 1 OFFSET (SELECT COUNT(*) / 2 FROM dbstat "
                                    "WHERE name = 'profiles' AND pagetype = 'leaf')");
            QVERIFY(query.executeStep());
            // SQLite numbers pages from 1, while offsets start at 0. Page 5 becomes 4, and its
            // bytes begin at 4 * 16384 = 65536.
            middle_page = static_cast<std::size_t>(query.getColumn(0).getInt64() - 1);
        }
        // Offset and length in bytes. The first range covers SQLite's 100-byte file header, so the
        // file is no longer recognised as a database. The second leaves the header whole and
        // spoils a page of records, a fault that shows only when the content is read.
        const std::pair<std::size_t, std::size_t> damages[] = {{0, 100}, {middle_page * 16384, 16384}};
        for (const auto& [offset, length] : damages) {
            // Log files left from an earlier opening could bring sound pages back over the damaged
            // ones. Removing a file that is not there is no error.
            for (const char* suffix : {"-wal", "-shm"}) fs::remove(store_path.string() + suffix);
            // Both rounds start from the sound bytes, so the second damage does not come on top of
            // the first. The loop also stops at the end of the file, so a range that reaches past
            // it does not make the file longer.
            std::string damaged = bytes;
            for (std::size_t i = offset; i < offset + length && i < damaged.size(); ++i) damaged[i] = '\x5A';
            write_file(store_path, damaged);
            const QString message =
                QStringLiteral(
                    "Η βάση προφίλ %1 είναι κατεστραμμένη και δεν μπορεί να διαβαστεί. Μπορείτε να "
                    "επαναφέρετε τα προφίλ από αντίγραφο ασφαλείας.")
                    .arg(quoted(store_path));

            {  // "No": the program does not start, and the file is as it was.
                auto dialogs = std::make_shared<ScriptedDialogs>();
                dialogs->answers.push_back(false);
                WindowServices services;
                services.dialogs = dialogs;
                bool refused = false;
                // The constructor itself must throw, so no window comes into being. The flag is
                // set only for this exception type with exactly this text; a window that opened or
                // another message leaves it false.
                try {
                    PeloraHelperApp window(std::move(services));
                } catch (const DamagedProfileDatabaseError& error) {
                    refused = QString::fromStdString(error.what()) == message;
                }
                QVERIFY(refused);
                // Only the beginning is compared, because the question to the user follows the
                // message in the same dialog.
                QVERIFY(dialogs->last(QStringLiteral("yes_no"))->text.startsWith(message));
                QCOMPARE(read_file_bytes(store_path), damaged);
            }
            // "Yes": kept under a dated name, and the window starts on an empty store.
            auto dialogs = std::make_shared<ScriptedDialogs>();
            dialogs->answers.push_back(true);
            WindowServices services;
            services.dialogs = dialogs;
            PeloraHelperApp window(std::move(services));
            const auto kept = set_aside(store_path);
            // Exactly one copy, with the damaged bytes unchanged: setting aside must not repair or
            // shorten what might still be recovered.
            QCOMPARE(kept.size(), std::size_t(1));
            QCOMPARE(read_file_bytes(kept.front()), damaged);
            QVERIFY2(window.log_text().contains(message), qPrintable(window.log_text()));
            QVERIFY2(
                window.log_text().contains(QStringLiteral("• Η κατεστραμμένη βάση προφίλ φυλάχτηκε ως %1.")
                                               .arg(quoted(kept.front()))),
                qPrintable(window.log_text()));
            QCOMPARE(window_database().count(), 0);
            // The copy is removed so that the next round again finds exactly one.
            fs::remove(kept.front());
        }
    }

    void damagedSettingsAreSetAsideAndNamed() {
        // The JSON breaks off in the middle of a key, as after an interrupted write. Both files
        // are written before the window is made, because it deals with them while starting up.
        write_file(BROWSER_PREFERENCES_PATH(), "{\"version\": 1, \"browsers\": {\"pelora-pdf");
        write_file(window_memory_path(), std::string(300, '\0'));
        WindowHarness h;
        for (const fs::path& file : {BROWSER_PREFERENCES_PATH(), window_memory_path()}) {
            QVERIFY(!fs::exists(file));
            const auto kept = set_aside(file);
            QCOMPARE(kept.size(), std::size_t(1));
            QVERIFY2(
                h.window->log_text().contains(
                    QStringLiteral("• Το αρχείο ρυθμίσεων %1 ήταν κατεστραμμένο· φυλάχτηκε ως %2 και ισχύουν "
                                   "οι αρχικές ρυθμίσεις.")
                        .arg(quoted(file), quoted(kept.front()))),
                qPrintable(h.window->log_text()));
        }
        // The zero bytes are kept as they were, so a file with nothing readable in it is set aside
        // like any other and not simply deleted.
        QCOMPARE(read_file_bytes(set_aside(window_memory_path()).front()), std::string(300, '\0'));
    }

    // One that cannot be unprotected may be another Windows user's: it stays.
    // One that was unprotected but holds no profiles is damaged: set aside.
    void damagedProtectedFilesAreNamedAndKept() {
        // Plain text that was never sealed, so unprotecting it fails. The block below ends the
        // first window before the second case puts another file in its place.
        write_file(TAXISNET_PROFILES_PATH(), "not a protected blob");
        {
            WindowHarness h;
            QVERIFY2(
                h.window->log_text().contains(
                    QStringLiteral(" Το αρχείο %1 έμεινε όπως ήταν.").arg(quoted(TAXISNET_PROFILES_PATH()))),
                qPrintable(h.window->log_text()));
            QCOMPARE(read_file_bytes(TAXISNET_PROFILES_PATH()), std::string("not a protected blob"));
        }
        // This is valid JSON, but "profiles" is a number instead of a list. It is sealed with the
        // default protection, so unprotecting works and only the content is at fault.
        const std::string text = "{\"version\": 3, \"profiles\": 7}";
        const Bytes sealed = default_protection_pair().protect(
            std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        const std::string blob(sealed.begin(), sealed.end());
        write_file(TAXISNET_PROFILES_PATH(), blob);
        WindowHarness h;
        const auto kept = set_aside(TAXISNET_PROFILES_PATH());
        QCOMPARE(kept.size(), std::size_t(1));
        // The copy is the sealed blob and not the text inside it, so setting the file aside does
        // not leave its content unprotected on the disk.
        QCOMPARE(read_file_bytes(kept.front()), blob);
        QVERIFY(!fs::exists(TAXISNET_PROFILES_PATH()));
        QVERIFY2(
            h.window->log_text().contains(
                QStringLiteral("• Τα αποθηκευμένα προφίλ Taxisnet είναι κατεστραμμένα ή μη έγκυρα. Το αρχείο "
                               "%1 φυλάχτηκε ως %2.")
                    .arg(quoted(TAXISNET_PROFILES_PATH()), quoted(kept.front()))),
            qPrintable(h.window->log_text()));
    }
};

PELORA_QTEST_MAIN(DiskFaultsTest)
#include "disk_faults_test.moc"
