// Backups in the window, through real backup files, the real database file and
// the real key-file protection pair: export and import round trips, a wrong
// password, a merge of duplicates, the password questions, a failed export,
// and what the window does while a job holds the database.
#include "gui/backup_actions.h"

#include <SQLiteCpp/Database.h>

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>
#include <thread>

#include "app/errors.h"
#include "gui/background_worker.h"
#include "gui/profile_panel.h"
#include "isolated_home.h"
#include "profile_fixtures.h"
#include "profiles/profile_backup.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

constexpr int JOB_LIMIT_MS = 120000;  // scrypt under the sanitizers on a loaded machine
// Has 21 characters, so it passes the minimum of 12 that the export demands.
const QString PASSWORD = QStringLiteral("correct horse battery");

std::vector<CredentialProfile> three_profiles() {
    return {make_profile({"Άλφα", "user-alpha", "Αλφαίου", "Άρης", "", ""}),
            make_profile({"Βήτα", "user-beta", "Βηταίου", "Βασίλης", "", ""}),
            make_profile({"Γάμμα", "user-gamma", "Γαμμαίου", "Γιάννης", "", ""})};
}

QComboBox* selector(WindowHarness& h) { return h.child<QComboBox>("profile_combo"); }
// Stays true until the window itself has handled the end of the job. That needs the event loop, so
// a test has to wait with QTRY_ macros rather than a plain loop.
bool busy(WindowHarness& h) { return h.window->profile_panel()->database_busy(); }

// Answers are queued in the order the window asks: password, its repetition, target file. The
// click handles these dialogs and returns with the job still running, so the caller waits for
// busy() to turn false.
void export_to(WindowHarness& h, const fs::path& target) {
    h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
    h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
    h.dialogs->answers.push_back(QString::fromStdString(target.string()));
    h.child<QPushButton>("export_backup_button")->click();
}

// Queues the file first and then the password. When the database already holds profiles, the
// window asks about merging or replacing before both, so the caller must push that answer ahead of
// this call.
void import_from(WindowHarness& h, const fs::path& source, const QString& password = PASSWORD) {
    h.dialogs->answers.push_back(QString::fromStdString(source.string()));
    h.dialogs->answers.push_back(ScriptedDialogs::typed(password));
    h.child<QPushButton>("import_backup_button")->click();
}

// Makes a backup without the window, so a test can import profiles that its database never held.
// The list must not be empty, because the id of its first profile is taken.
void write_backup(const fs::path& path, const std::vector<CredentialProfile>& profiles) {
    const auto bytes = create_encrypted_profile_backup(
        credential_profiles_to_backup_data(profiles, profiles.front().profile_id), PASSWORD.toStdString());
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Directory order is unspecified, hence the sorting. All entries are listed, so a comparison with
// a single name also proves that no temporary file is left beside it.
std::vector<fs::path> files_in(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

class BackupActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function, so the next one starts without the profiles and
    // default of the last.
    void cleanup() { remove_window_database(); }

    void exportAndImportRoundTrip() {
        const auto profiles = three_profiles();
        // The second profile is made the default: if the import merely fell back to the first one,
        // the selection check after it would fail.
        seed_profiles(profiles, profiles[1].profile_id);
        TemporaryDirectory folder("backups");
        WindowHarness h;
        QVERIFY(h.child<QWidget>("export_backup_button")->isEnabled());

        export_to(h, folder / "office");  // typed without the extension
        // These checks run before the event loop turns again, so the window cannot yet have
        // learned that the job ended, however fast it was.
        QVERIFY(busy(h));
        QVERIFY(h.window->log_text().endsWith(QStringLiteral("• Δημιουργία κρυπτογραφημένου backup…")));
        QVERIFY(!h.child<QWidget>("export_backup_button")->isEnabled());
        QVERIFY(!h.child<QWidget>("import_backup_button")->isEnabled());
        QVERIFY(!h.child<QWidget>("new_profile_button")->isEnabled());
        QVERIFY(!h.child<QWidget>("delete_all_profiles_button")->isEnabled());
        // Asks whether the bar would show if the window did, so the check does not depend on the
        // window being on screen.
        QVERIFY(h.child<QProgressBar>("backup_progress_bar")->isVisibleTo(h.window.get()));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QVERIFY(!h.child<QProgressBar>("backup_progress_bar")->isVisibleTo(h.window.get()));

        // The name "office" was typed, so the window has to add the extension; the message further
        // down must name this final path.
        const fs::path written = folder / "office.tqprofilebackup";
        QCOMPARE(files_in(folder.path()), std::vector<fs::path>{"office.tqprofilebackup"});
        const ShownDialog* save = h.dialogs->last(QStringLiteral("save_file"));
        QCOMPARE(save->title, QStringLiteral("Αποθήκευση backup Vastora"));
        QCOMPARE(save->text, QStringLiteral("Harnelo profile backup (*.tqprofilebackup)"));
        QVERIFY(save->extra.contains(QStringLiteral("/Documents/Harnelo-Large-Profiles-")));
        QCOMPARE(h.window->status_text(), QStringLiteral("Δημιουργήθηκε backup 3 προφίλ."));
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->title,
                 QStringLiteral("Η εξαγωγή ολοκληρώθηκε"));
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Αποθηκεύτηκαν 3 προφίλ στο:\n") + QString::fromStdString(written.string()));

        // Confirms the deletion. Unlike a backup job this is done when the click returns, so the
        // count can be read at once.
        h.dialogs->answers.push_back(true);
        h.child<QPushButton>("delete_all_profiles_button")->click();
        QCOMPARE(window_database().count(), 0);

        import_from(h, written);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        // last() gives null when no dialog of that kind has been shown, which makes it usable as
        // proof of absence.
        QVERIFY(!h.dialogs->last(QStringLiteral("yes_no_cancel")));  // nothing to merge with
        QCOMPARE(h.dialogs->last(QStringLiteral("open_file"))->title,
                 QStringLiteral("Επιλογή backup για τη Vastora"));
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->title,
                 QStringLiteral("Η εισαγωγή ολοκληρώθηκε"));
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Εισήχθησαν 3 προφίλ."));
        // Compares whole profiles, not just their number, with those seeded at the start.
        QCOMPARE(window_database().all_profiles(), profiles);
        // The backup brought the default along: the database had been emptied, so the choice of
        // Βήτα can come only from the file.
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Βήτα — ")));
        QCOMPARE(h.child<QLabel>("profile_total_line")->text(),
                 QStringLiteral("Προφίλ στη βάση: 3 · Εμφανίζονται έως 100 αποτελέσματα"));

        // A merge of the same backup: every profile is a duplicate; the current default stays.
        h.window->profile_panel()->_profile_selected(selector(h)->itemText(1));
        // Recorded before the merge, as both the selection and the stored default have to equal it
        // afterwards.
        const auto chosen = h.window->profile_panel()->selected_profile_id();
        h.dialogs->answers.push_back(YesNoCancel::yes);
        import_from(h, written);
        QCOMPARE(
            h.dialogs->last(QStringLiteral("yes_no_cancel"))->text,
            QStringLiteral("ΝΑΙ: συγχώνευση με την τρέχουσα βάση.\nΟΧΙ: πλήρης αντικατάσταση της βάσης.\n"
                           "ΑΚΥΡΩΣΗ: καμία αλλαγή."));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        // All three are in the database already, so none is added and three are kept; the count
        // stays at 3, not 6.
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Εισήχθησαν 0 προφίλ. Διατηρήθηκαν 3 υπάρχοντα διπλότυπα."));
        QCOMPARE(h.window->profile_panel()->selected_profile_id(), chosen);
        QCOMPARE(window_database().get_default_profile_id(), chosen);
        QCOMPARE(window_database().count(), 3);
    }

    void wrongPasswordChangesNothing() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        write_backup(folder / "other.tqprofilebackup",
                     {make_profile({"Δέλτα", "user-delta", "", "", "", ""})});
        WindowHarness h;
        // Replacing is the harsher choice: had the old profiles been deleted before the password
        // was checked, the final count would be 0 or 1 instead of 3.
        h.dialogs->answers.push_back(YesNoCancel::no);  // replace
        import_from(h, folder / "other.tqprofilebackup", QStringLiteral("wrong password!"));
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        // One text covers both causes, and it must be the same in the dialog, the status line and
        // the log.
        const QString message = QStringLiteral("Ο κωδικός backup είναι λάθος ή το αρχείο έχει αλλοιωθεί.");
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Αποτυχία εισαγωγής"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text, message);
        QCOMPARE(h.window->status_text(), message);
        QVERIFY(h.window->log_text().endsWith(QStringLiteral("• Αποτυχία εισαγωγής: ") + message));
        QCOMPARE(window_database().count(), 3);
    }

    void passwordQuestionsStopEarly() {
        seed_profiles(three_profiles());
        WindowHarness h;
        // Five characters against the minimum of 12. Only one answer is queued, because a weak
        // password is refused before the repetition is asked for.
        h.dialogs->answers.push_back(ScriptedDialogs::typed(QStringLiteral("short")));
        h.child<QPushButton>("export_backup_button")->click();
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Αδύναμος κωδικός"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text,
                 QStringLiteral("Ο κωδικός πρέπει να έχει τουλάχιστον 12 χαρακτήρες."));

        // The first entry is long enough, so the window goes on to ask for it again; the second is
        // one character longer and must be refused.
        h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD));
        h.dialogs->answers.push_back(ScriptedDialogs::typed(PASSWORD + QStringLiteral("x")));
        h.child<QPushButton>("export_backup_button")->click();
        QCOMPARE(h.dialogs->last(QStringLiteral("text"))->title, QStringLiteral("Επιβεβαίωση κωδικού"));
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Διαφορετικοί κωδικοί"));
        // The file is asked for only after the passwords agree, so neither attempt reached the
        // save dialog or started a job.
        QVERIFY(!h.dialogs->last(QStringLiteral("save_file")));
        QVERIFY(!busy(h));
        // The first dialog of the whole test is the password question of the first attempt; its
        // text is checked here once for both.
        QCOMPARE(h.dialogs->shown.front().title, QStringLiteral("Κωδικός αντιγράφου"));
        QCOMPARE(
            h.dialogs->shown.front().text,
            QStringLiteral("Ορίστε έναν κωδικό τουλάχιστον 12 χαρακτήρων για το backup.\n\nΧωρίς αυτόν δεν "
                           "μπορεί να γίνει επαναφορά."));
    }

    void capitalExtensionIsKept() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        WindowHarness h;
        // The extension has to be recognised whatever its case, otherwise the file would end up as
        // OFFICE.TQPROFILEBACKUP.tqprofilebackup.
        export_to(h, folder / "OFFICE.TQPROFILEBACKUP");
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QCOMPARE(files_in(folder.path()), std::vector<fs::path>{"OFFICE.TQPROFILEBACKUP"});
    }

    void failedExportLeavesTheExistingFile() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        // An earlier backup sits at the very path that the export is going to write.
        write_file(folder / "office.tqprofilebackup", "previous backup");
        WindowHarness h;
        {  // Meanwhile one stored profile can no longer be read.
            // Done after the window was built, so it started with readable profiles and the damage
            // is first met by the export. The block closes this connection before the job needs
            // the database.
            SQLite::Database db(PROFILE_DATABASE_PATH().string(), SQLite::OPEN_READWRITE);
            db.exec(
                "UPDATE profiles SET encrypted_payload = x'00' WHERE rowid = (SELECT MIN(rowid) FROM "
                "profiles)");
        }
        export_to(h, folder / "office.tqprofilebackup");
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Αποτυχία εξαγωγής"));
        QCOMPARE(
            h.dialogs->last(QStringLiteral("error"))->text,
            QStringLiteral("Ένα αποθηκευμένο προφίλ είναι κατεστραμμένο ή δεν ανήκει στον τρέχοντα χρήστη "
                           "Windows."));
        // The old content proves that the target is not opened for writing until the export has
        // succeeded; the listing below shows that the failed attempt left nothing else behind.
        QCOMPARE(read_file_bytes(folder / "office.tqprofilebackup"), std::string("previous backup"));
        QCOMPARE(files_in(folder.path()), std::vector<fs::path>{"office.tqprofilebackup"});
    }

    // A job that holds the write lock (here: waits for a lock the test holds)
    // must never make the GUI thread wait for it: no write runs there meanwhile.
    void whileAJobRunsWritesWaitForItsEnd() {
        const auto profiles = three_profiles();
        seed_profiles(profiles);
        TemporaryDirectory folder("backups");
        const auto added = make_profile({"Δέλτα", "user-delta", "", "", "", ""});
        write_backup(folder / "more.tqprofilebackup", {added});
        // The test keeps a share in the object that the window uses, so that it can read the
        // database later without opening a second one.
        auto database = std::make_shared<const EncryptedProfileDatabase>(
            PROFILE_DATABASE_PATH(), default_protection_pair(), LARGE_DATABASE_MAX_PROFILES,
            std::chrono::seconds(60));
        WindowHarness h(database);
        h.pdf_field()->setText(QString::fromStdString((isolated_home() / "input.pdf").string()));
        write_file(isolated_home() / "input.pdf", "%PDF-1.4\n");

        // Held by pointer so that the connection can be closed in the middle of the test, when the
        // job is to go on.
        auto lock =
            std::make_unique<SQLite::Database>(PROFILE_DATABASE_PATH().string(), SQLite::OPEN_READWRITE);
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. A plain
        // BEGIN would take no lock yet, and the job could slip through. Reading stays possible,
        // which the search below relies on.
        lock->exec("BEGIN IMMEDIATE");
        h.dialogs->answers.push_back(YesNoCancel::yes);  // merge
        import_from(h, folder / "more.tqprofilebackup");
        QVERIFY(busy(h));
        // All the buttons that start a change of the profiles are off during the job, while
        // choosing a profile and cancelling stay available.
        for (const char* name :
             {"new_profile_button", "edit_profile_button", "delete_profile_button",
              "delete_all_profiles_button", "export_backup_button", "import_backup_button"})
            QVERIFY2(!h.child<QWidget>(name)->isEnabled(), name);
        QVERIFY(h.child<QWidget>("profile_combo")->isEnabled());
        QVERIFY(h.child<QWidget>("cancel_backup_button")->isVisibleTo(h.window.get()));

        QElapsedTimer clock;
        clock.start();
        // Searching only reads, so it works while the lock is held. The text «βητ» has to find
        // «Βήτα» although case and accent differ.
        h.child<QLineEdit>("profile_search_field")->setText(QStringLiteral("βητ"));
        QTRY_VERIFY(!h.window->profile_panel()->search_pending());
        // The match is the second entry of the list, at index 1.
        h.window->profile_panel()->_profile_selected(selector(h)->itemText(1));
        QCOMPARE(h.window->status_text(), QStringLiteral("Επιλέχθηκε το προφίλ «Βήτα»."));
        // New credentials and a start would normally be stored right away; here they must be kept
        // back until the job has ended.
        h.child<QLineEdit>("username_field")->setText(QStringLiteral("beta-new"));
        h.child<QLineEdit>("password_field")->setText(QStringLiteral("beta-pass"));
        h.start_button()->click();
        // The clock covers the search, the selection and the start. If one of them wrote to the
        // database on this thread, it would wait for a lock that only this same thread can
        // release.
        QVERIFY2(clock.elapsed() < 10000, "the GUI thread waited for the database");
        // The start itself is not held back, only the storing of what was typed.
        QCOMPARE(h.requests.size(), std::size_t(1));
        // Read through the window's own object: opening another one would write.
        QCOMPARE(database->get_default_profile_id(), std::optional<std::string>());
        // The stored user name is still the old one, so the new credentials exist only in the
        // window at this point.
        QCOMPARE(database->get(profiles[1].profile_id)->username, std::string("user-beta"));

        // Nothing was written under this transaction; ending it merely gives up the lock and lets
        // the job continue.
        lock->exec("ROLLBACK");
        lock.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Εισήχθησαν 1 προφίλ."));
        // Three seeded and one merged make four.
        QCOMPARE(window_database().count(), 4);
        // Both held writes are checked after the import: the choice of Βήτα as the default and its
        // new credentials.
        QCOMPARE(window_database().get_default_profile_id(),
                 std::optional<std::string>(profiles[1].profile_id));
        const auto beta = window_database().get(profiles[1].profile_id);
        QCOMPARE(beta->username, std::string("beta-new"));
        QCOMPARE(beta->password, std::string("beta-pass"));
        QCOMPARE(h.window->profile_panel()->selected_profile_id(),
                 std::optional<std::string>(profiles[1].profile_id));
        // The certification started above is still the window's to finish; the harness should not
        // be destroyed under it.
        QTRY_VERIFY(!h.window->certification_running());
    }

    // Held back during a replacing import: only what the user changed, written
    // over what the import left, never bringing back what it removed.
    void writesHeldDuringAReplacingImportFollowTheImport() {
        const auto profiles = three_profiles();  // Άλφα, Βήτα, Γάμμα
        seed_profiles(profiles);
        TemporaryDirectory folder("backups");
        // Same profile id but another label and city, so that the result shows which fields came
        // from the backup and which from the held write.
        CredentialProfile beta_in_backup = profiles[1];
        beta_in_backup.label = "Βήτα από το αντίγραφο";
        beta_in_backup.owner.city = "Λάρισα";
        write_backup(folder / "office.tqprofilebackup", {profiles[0], beta_in_backup});  // without Γάμμα
        auto database = std::make_shared<const EncryptedProfileDatabase>(
            PROFILE_DATABASE_PATH(), default_protection_pair(), LARGE_DATABASE_MAX_PROFILES,
            std::chrono::seconds(60));
        WindowHarness h(database);
        // Makes each certification fail at once, so that the next start in the loop is possible
        // and each round ends with an error dialog to wait for.
        h.script = [](const CertificationRequest&, ScriptedJob&) -> AutomationResult {
            throw AutomationError("τέλος");
        };
        write_file(isolated_home() / "input.pdf", "%PDF-1.4\n");
        h.pdf_field()->setText(QString::fromStdString((isolated_home() / "input.pdf").string()));

        auto lock =
            std::make_unique<SQLite::Database>(PROFILE_DATABASE_PATH().string(), SQLite::OPEN_READWRITE);
        lock->exec("BEGIN IMMEDIATE");
        h.dialogs->answers.push_back(YesNoCancel::no);  // replace
        import_from(h, folder / "office.tqprofilebackup");
        QVERIFY(busy(h));
        // Credentials typed for three profiles while the job runs; Άλφα's user name is too long to store.
        const struct {
            const char* label;
            QString username;
        } typed[] = {{"Βήτα", QStringLiteral("beta-new")},
                     {"Γάμμα", QStringLiteral("gamma-new")},
                     {"Άλφα", QString(201, QLatin1Char('a'))}};
        for (const auto& entry : typed) {
            h.child<QLineEdit>("profile_search_field")->setText(QString::fromUtf8(entry.label));
            QTRY_VERIFY(!h.window->profile_panel()->search_pending());
            h.window->profile_panel()->_profile_selected(selector(h)->itemText(1));
            h.child<QLineEdit>("username_field")->setText(entry.username);
            h.child<QLineEdit>("password_field")->setText(QStringLiteral("new-pass"));
            h.start_button()->click();
            // The dialog marks the end of this round's certification. The record is cleared so
            // that the next round waits for its own dialog, and so that the error checked at the
            // end can come only from the held writes.
            QTRY_VERIFY(h.dialogs->last(QStringLiteral("error")) != nullptr);
            h.dialogs->shown.clear();
        }
        // Chosen last, then removed by the import: not made the default.
        h.child<QLineEdit>("profile_search_field")->setText(QStringLiteral("Γάμμα"));
        QTRY_VERIFY(!h.window->profile_panel()->search_pending());
        h.window->profile_panel()->_profile_selected(selector(h)->itemText(1));

        lock->exec("ROLLBACK");
        lock.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QCOMPARE(window_database().count(), 2);  // Γάμμα is not brought back
        // The label and city are the backup's and the credentials are the typed ones: writing back
        // the whole profile as it was before the import would have lost the first two.
        const auto beta = window_database().get(profiles[1].profile_id);
        QCOMPARE(beta->label, std::string("Βήτα από το αντίγραφο"));
        QCOMPARE(beta->owner.city, std::string("Λάρισα"));
        QCOMPARE(beta->username, std::string("beta-new"));
        QCOMPARE(beta->password, std::string("new-pass"));
        // The failed write leaves Άλφα as the backup had it and does not stop the other held
        // writes.
        QCOMPARE(window_database().get(profiles[0].profile_id)->username, std::string("user-alpha"));
        // Neither the last choice, Γάμμα, nor the last profile used for a start, Άλφα, becomes the
        // default. It is Βήτα, the one whose held credentials were stored.
        QCOMPARE(window_database().get_default_profile_id(),
                 std::optional<std::string>(profiles[1].profile_id));
        // Γάμμα had both credentials and a selection held back, yet its removal is reported only
        // once.
        QCOMPARE(h.window->log_text().count(QStringLiteral("αφαιρέθηκε με την εισαγωγή")), 1);
        QVERIFY(h.window->log_text().contains(QStringLiteral(
            "• Τα στοιχεία σύνδεσης για «Γάμμα» δεν αποθηκεύτηκαν: το προφίλ αφαιρέθηκε με την "
            "εισαγωγή του αντιγράφου.")));
        const ShownDialog* failed = h.dialogs->last(QStringLiteral("error"));
        // Checked for null first, since the next lines read through the pointer.
        QVERIFY(failed != nullptr);
        QCOMPARE(failed->title, QStringLiteral("Αποτυχία αποθήκευσης"));
        QVERIFY2(failed->text.contains(QStringLiteral("«Άλφα»")), qPrintable(failed->text));
        // The import itself still counts as a success, with the two profiles of the backup,
        // although one held write failed.
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Εισήχθησαν 2 προφίλ."));
    }

    // The job ends before the window hears of it: a cancel then comes too late
    // and is not shown as done.
    void aCancelAfterTheCommitHasBegunIsRefused() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        write_backup(folder / "more.tqprofilebackup",
                     {make_profile({"Δέλτα", "user-delta", "", "", "", ""})});
        WindowHarness h;
        h.dialogs->answers.push_back(YesNoCancel::no);  // replace
        import_from(h, folder / "more.tqprofilebackup");
        QElapsedTimer clock;
        clock.start();
        // Sleeps without running the event loop on purpose: the worker finishes, but the news
        // stays queued and the window still believes the job is running. A QTRY_ wait would
        // deliver it, and the cancel would find nothing to cancel.
        while (background_workers_running() && clock.elapsed() < JOB_LIMIT_MS)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        h.child<QPushButton>("cancel_backup_button")->click();
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Η εργασία ολοκληρώνεται και δεν μπορεί πλέον να ακυρωθεί."));
        // Only now does the event loop run and the window learn of the end.
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        QVERIFY(h.dialogs->last(QStringLiteral("error")) == nullptr);
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Εισήχθησαν 1 προφίλ."));
        // The replacement went through in full: one profile from the backup in place of the three,
        // so the refused cancel undid nothing.
        QCOMPARE(window_database().count(), 1);
    }

    void closingDuringAnExportAsksAndLeavesNoTemporaryFile() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        {
            WindowHarness h;
            export_to(h, folder / "office.tqprofilebackup");
            QVERIFY(busy(h));
            // Agrees to the question that closing raises while a job runs; without this answer in
            // the queue the window could not go on to close.
            h.dialogs->answers.push_back(true);
            QVERIFY(h.window->close());
            QVERIFY(h.dialogs->last(QStringLiteral("yes_no"))
                        ->text.contains(QStringLiteral("(εξαγωγή αντιγράφου προφίλ)")));
            // The worker may outlive the close. The folder is listed only after it has ended,
            // otherwise a temporary file still in use could be counted as left over.
            QElapsedTimer clock;
            clock.start();
            while (background_workers_running() && clock.elapsed() < JOB_LIMIT_MS)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The export may have been cancelled or may have finished first, so both an empty folder
        // and one with the complete target are accepted; any other name fails.
        for (const fs::path& name : files_in(folder.path()))
            QVERIFY2(name == "office.tqprofilebackup", name.c_str());
    }

    void cancelledImportChangesNothing() {
        seed_profiles(three_profiles());
        TemporaryDirectory folder("backups");
        write_backup(folder / "more.tqprofilebackup",
                     {make_profile({"Δέλτα", "user-delta", "", "", "", ""})});
        WindowHarness h;
        auto lock =
            std::make_unique<SQLite::Database>(PROFILE_DATABASE_PATH().string(), SQLite::OPEN_READWRITE);
        // With the lock taken before the import starts, the job cannot commit, so the cancel below
        // is certain to come in time.
        lock->exec("BEGIN IMMEDIATE");
        h.dialogs->answers.push_back(YesNoCancel::no);  // replace: would delete the three
        import_from(h, folder / "more.tqprofilebackup");
        // The cancel has to come before the rollback. In the other order the job could commit
        // first, and the cancel would be refused as in the test of the late cancel.
        h.child<QPushButton>("cancel_backup_button")->click();
        lock->exec("ROLLBACK");
        lock.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!busy(h), JOB_LIMIT_MS);
        // A cancelled job is reported through the error dialog, with a text that promises an
        // unchanged database; the count below checks that promise.
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->text,
                 QStringLiteral("Η εργασία ακυρώθηκε. Δεν άλλαξε τίποτα."));
        QCOMPARE(window_database().count(), 3);
    }
};

PELORA_QTEST_MAIN(BackupActionsTest)
#include "backup_actions_test.moc"
