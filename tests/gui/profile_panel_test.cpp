// The profile selector and editor on the real window with a real database file
// and the real key-file protection pair: ranking, masking, display texts, the
// selection across searches and starts, the editor's checks, the actions, the
// control states, the start-up copy and the save at a certification's start.
#include "gui/profile_panel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QLabel>
#include <QTabWidget>
#include <QtTest>
#include <cstdlib>

#include "app/errors.h"
#include "gui/background_worker.h"
#include "gui/credential_profile_dialog.h"
#include "gui/profile_error_text.h"
#include "gui/profile_ranking.h"
#include "isolated_home.h"
#include "platform/data_protection/data_protection.h"
#include "profile_fixtures.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// The rows are picked so that each search hits different fields. 1234 starts Νίκος's tax number
// and Μαρία's user name but sits in the middle of zach12345, and Λάρισα is a city twice and a
// label once. The expected lists further down depend on these values, so a changed or added row
// can alter several of them.
const std::vector<ProfileSample> OFFICE{
    {"Νίκος Παπαδόπουλος", "nikpap01", "Παπαδόπουλος", "Νίκος", "123456789", "Αθήνα"},
    {"Γιώργος Παπά", "gpapa", "Παπά", "Γιώργος", "", "Πάτρα"},
    {"Ελένη Καρά-Παπαδάκη", "ekara", "Καρά-Παπαδάκη", "Ελένη", "", "Λάρισα"},
    {"Παπαδόπουλος ΟΕ", "papoe", "", "", "987654321", ""},
    {"Νικολέτα Ζαχαρίου", "zach12345", "Ζαχαρίου", "Νικολέτα", "", "Βόλος"},
    {"Μαρία Βασιλείου", "1234maria", "Βασιλείου", "Μαρία", "", "Λάρισα"},
    {"Λάρισα Μεταφορές", "larmet", "", "", "", ""},
};

// make_profile draws a new id at each call, so the tests find these profiles by label and not by
// id.
std::vector<CredentialProfile> office_profiles() {
    std::vector<CredentialProfile> profiles;
    for (const auto& sample : OFFICE) profiles.push_back(make_profile(sample));
    return profiles;
}

// Entry 0 of this combo box is NO_PROFILE_LABEL, so stored profiles start at index 1.
QComboBox* selector(WindowHarness& h) { return h.child<QComboBox>("profile_combo"); }
QLineEdit* search(WindowHarness& h) { return h.child<QLineEdit>("profile_search_field"); }

// Typed text is searched off the GUI thread: waits until the selector shows its results.
void settle(WindowHarness& h) {
    // A timeout marks the test as failed, but by default QVERIFY leaves only this helper and the
    // calling test goes on.
    QVERIFY(QTest::qWaitFor([&] { return !h.window->profile_panel()->search_pending(); }, 10000));
}

// The whole text is set in one step, so its shorter beginnings are not searched on the way. Tests
// that need the state before the results arrive call setText themselves.
void type(WindowHarness& h, const QString& text) {
    search(h)->setText(text);
    settle(h);
}

// Chooses the entry of the profile with this label, as a user would.
void choose(WindowHarness& h, const QString& label) {
    QComboBox* combo = selector(h);
    // Index 0 means both "not found" and the entry without a profile; the check after the loop
    // tells them apart by the label. The loop does not stop at a match, so of several entries with
    // the same label the last one is taken. The separator in the comparison keeps a label from
    // matching a longer one that begins with it, such as «Ιωάννα Δήμου» and «Ιωάννα Δήμου-Ρήγα».
    int index = 0;
    for (int i = 1; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(label + QStringLiteral(" — "))) index = i;
    QVERIFY2(index > 0 || label == QString::fromUtf8(NO_PROFILE_LABEL), qPrintable(label));
    combo->setCurrentIndex(index);
    // QComboBox emits activated only when the user picks an entry, not for setCurrentIndex, so the
    // signal is sent by hand. It is also sent when the index did not change, which lets a test
    // choose the same profile again.
    Q_EMIT combo->activated(index);
}

// Writes the older profile file that the start-up copy reads: one JSON object with the version,
// the default id and all profiles, protected as a whole. It must run before the window is built,
// because the copy happens at its start.
void write_protected_profiles(const std::vector<CredentialProfile>& profiles, const std::string& default_id) {
    nlohmann::ordered_json entries = nlohmann::ordered_json::array();
    for (const auto& profile : profiles) entries.push_back(credential_profile_to_json(profile));
    const std::string text = nlohmann::ordered_json{
        {"version", 3},
        {"default_profile_id", default_id},
        {"profiles", entries}}.dump();
    const Bytes blob = default_protection_pair().protect(Bytes(text.begin(), text.end()));
    // The string is built from the blob's range and not from a character pointer, because
    // protected data may contain zero bytes that would cut it short.
    write_file(TAXISNET_PROFILES_PATH(), std::string(blob.begin(), blob.end()));
}

// A header and a comment line are enough here: the test that uses the file only checks that a
// start leads to a request.
fs::path write_pdf() {
    const fs::path path = isolated_home() / "input" / "document.pdf";
    write_file(path, "%PDF-1.4\n%test\n");
    return path;
}

}  // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name with _data
// exists. The tests share the isolated data folder, so each one seeds it before building its
// WindowHarness, and cleanup() empties it again. The harness is a local variable, so the window is
// already gone when cleanup() runs.
class ProfilePanelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this after each test and after each data row, so no row sees the profiles of
    // the one before.
    void cleanup() {
        // A search of typed text may still run for a window already closed.
        QVERIFY(QTest::qWaitFor([] { return !background_workers_running(); }, 10000));
        // Removal comes after the wait, so that no worker is still using the database while its
        // folder is deleted. The older profile file is removed by the tests that write it.
        remove_window_database();
    }

    void rankingOrdersTheSelector_data() {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("labels");
        // Accents and case do not count in the order, and a profile without a surname is placed by
        // its label. Λάρισα Μεταφορές therefore stands between Καρά-Παπαδάκη and Παπά, and
        // Παπαδόπουλος ΟΕ comes after the surname Παπαδόπουλος.
        QTest::newRow("empty text: folded surname, else label")
            << QString() << QString()
            << QStringList{"Μαρία Βασιλείου", "Νικολέτα Ζαχαρίου",  "Ελένη Καρά-Παπαδάκη", "Λάρισα Μεταφορές",
                           "Γιώργος Παπά",    "Νίκος Παπαδόπουλος", "Παπαδόπουλος ΟΕ"};
        // One entry for each rank: Παπά equals the folded text, Παπαδόπουλος begins with it,
        // Καρά-Παπαδάκη contains it, and Παπαδόπουλος ΟΕ has no surname and matches through its
        // label.
        QTest::newRow("surname exact, prefix, inside, then label")
            << QString() << QStringLiteral("παπα")
            << QStringList{"Γιώργος Παπά", "Νίκος Παπαδόπουλος", "Ελένη Καρά-Παπαδάκη", "Παπαδόπουλος ΟΕ"};
        // 123456789 and 1234maria both begin with the text. zach12345 contains it only further in,
        // and Νικολέτα is not listed.
        QTest::newRow("tax number before user name")
            << QString() << QStringLiteral("1234") << QStringList{"Νίκος Παπαδόπουλος", "Μαρία Βασιλείου"};
        // Both first names begin with νικ, so the rest decides: νικολετα comes before νικος
        // because λ precedes σ. By surname the order would be the same, Ζαχαρίου before
        // Παπαδόπουλος.
        QTest::newRow("first names by folded value")
            << QString() << QStringLiteral("ΝΙΚ") << QStringList{"Νικολέτα Ζαχαρίου", "Νίκος Παπαδόπουλος"};
        // What the database finds beyond one word, as the selector lists it.
        for (const char* grouped : {"123 456 789", "123.456.789", "123-456-789"})
            QTest::newRow(grouped) << QString() << QString::fromUtf8(grouped)
                                   << QStringList{"Νίκος Παπαδόπουλος"};
        // The label has the first name first, so the words must be found in either order.
        QTest::newRow("full name, surname first")
            << QString() << QStringLiteral("βασιλειου μαρια") << QStringList{"Μαρία Βασιλείου"};
        // papad is read as παπαδ, which rules out Παπά. The user name papoe does not begin with
        // papad, so Παπαδόπουλος ΟΕ gets only its label's rank and comes last.
        QTest::newRow("surname typed on the Latin layout")
            << QString() << QStringLiteral("papad")
            << QStringList{"Νίκος Παπαδόπουλος", "Ελένη Καρά-Παπαδάκη", "Παπαδόπουλος ΟΕ"};
        // One letter less than the row above changes the order: papoe begins with the text exactly
        // as typed, which ranks above the Greek reading παπ. In gpapa and nikpap01 the text is not
        // at the start, so those two are ranked by surname.
        QTest::newRow("Latin layout: the user name as typed first")
            << QString() << QStringLiteral("pap")
            << QStringList{"Παπαδόπουλος ΟΕ", "Γιώργος Παπά", "Νίκος Παπαδόπουλος", "Ελένη Καρά-Παπαδάκη"};
        QTest::newRow("full name typed on the Latin layout")
            << QString() << QStringLiteral("nikos papad") << QStringList{"Νίκος Παπαδόπουλος"};
        // The search itself finds only the label Λάρισα Μεταφορές. Μαρία Βασιλείου lives in the
        // same city and stays out, so Ελένη is there because she is the selected profile.
        QTest::newRow("selected profile through its city, listed last")
            << QStringLiteral("Ελένη Καρά-Παπαδάκη") << QStringLiteral("λάρισα")
            << QStringList{"Λάρισα Μεταφορές", "Ελένη Καρά-Παπαδάκη"};
    }
    void rankingOrdersTheSelector() {
        QFETCH(QString, selected);
        QFETCH(QString, query);
        QFETCH(QStringList, labels);
        // The profiles must be stored before the window exists, since it fills its selector when
        // it starts.
        seed_profiles(office_profiles());
        WindowHarness h;
        // The selection comes before the search, because afterwards the list may no longer hold
        // the profile to choose.
        if (!selected.isEmpty()) choose(h, selected);
        type(h, query);
        QCOMPARE(listed_labels(selector(h)), labels);
        QCOMPARE(selector(h)->itemText(0), QString::fromUtf8(NO_PROFILE_LABEL));
    }

    // The rows fix the rule: four characters become all stars; longer names keep the first two and
    // last four, with length minus six stars between them but at least three. For 7 characters 7 -
    // 6 = 1, so three stars are shown; for 20 there are 14.
    void masksUserNames_data() {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("masked");
        QTest::newRow("4") << "abcd"
                           << "****";
        // With five characters the two kept ends overlap, so b is shown on both sides of the
        // stars.
        QTest::newRow("5") << "abcde"
                           << "ab***bcde";
        QTest::newRow("6") << "abcdef"
                           << "ab***cdef";
        QTest::newRow("7") << "abcdefg"
                           << "ab***defg";
        QTest::newRow("20") << "abcdefghijklmnopqrst"
                            << "ab**************qrst";
        // The six Greek letters take twelve bytes in UTF-8. Counting bytes would give six stars
        // and keep only α at the front, so this row fails if the mask works on bytes.
        QTest::newRow("Greek counts characters") << "αβγδεζ"
                                                 << "αβ***γδεζ";
    }
    void masksUserNames() {
        QFETCH(QString, username);
        QFETCH(QString, masked);
        QCOMPARE(QString::fromStdString(_masked_username(username.toStdString())), masked);
    }

    // Both user names have eight characters and differ only in the masked part: 8 - 6 = 2 is
    // raised to three stars, so each becomes ab***9999. With the same label the two entries would
    // look identical without the number.
    void equalDisplayTextsAreNumbered() {
        seed_profiles({make_profile({"Γραφείο", "abXY9999", "", "", "", ""}),
                       make_profile({"Γραφείο", "abZW9999", "", "", "", ""})});
        WindowHarness h;
        QCOMPARE(combo_entries(selector(h)),
                 (QStringList{QString::fromUtf8(NO_PROFILE_LABEL), QStringLiteral("Γραφείο — ab***9999"),
                              QStringLiteral("Γραφείο — ab***9999 (2)")}));
        // The section leaves only «Γραφείο», which both entries begin with. choose() keeps the
        // last match, so this picks the numbered entry at index 2.
        choose(h, QStringLiteral("Γραφείο — ab***9999 (2)").section(QStringLiteral(" — "), 0, 0));
    }

    // Each search rebuilds the selector's entries. The chosen profile, its credentials and its
    // buttons must come through that, whether or not the results contain it.
    void searchKeepsTheSelection() {
        seed_profiles(office_profiles());
        WindowHarness h;
        choose(h, QStringLiteral("Νίκος Παπαδόπουλος"));
        QCOMPARE(h.child<QLineEdit>("username_field")->text(), QStringLiteral("nikpap01"));
        QCOMPARE(h.window->status_text(), QStringLiteral("Επιλέχθηκε το προφίλ «Νίκος Παπαδόπουλος»."));

        type(h, QStringLiteral("αθηνα"));  // the city, which the database does not index
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Νίκος Παπαδόπουλος — ")));
        QCOMPARE(h.child<QLineEdit>("password_field")->text(), QStringLiteral("Secret-1"));

        // A search that leaves it out keeps it chosen, listed after the results.
        type(h, QStringLiteral("ζαχ"));
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Νίκος Παπαδόπουλος — ")));
        // The result comes first although the selected profile was chosen earlier: a selection
        // outside the results is appended and not ranked among them.
        QCOMPARE(listed_labels(selector(h)), (QStringList{"Νικολέτα Ζαχαρίου", "Νίκος Παπαδόπουλος"}));
        QCOMPARE(h.child<QLineEdit>("username_field")->text(), QStringLiteral("nikpap01"));
        // The edit button follows the selection and not the search results.
        QVERIFY(h.child<QWidget>("edit_profile_button")->isEnabled());

        h.child<QPushButton>("clear_profile_search_button")->click();
        // Emptying the text starts a search too, so the full list is there only after this wait.
        settle(h);
        QCOMPARE(search(h)->text(), QString());
        QCOMPARE(listed_labels(selector(h)).size(), qsizetype(OFFICE.size()));
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Νίκος Παπαδόπουλος — ")));
    }

    // A refresh may write the stored values into the fields only when the selection changes. If it
    // did so each time, a letter typed in the search field would wipe out a user name or password
    // entered by hand.
    void typedCredentialsSurviveRefreshesThatKeepTheSelection() {
        seed_profiles(office_profiles());
        WindowHarness h;
        auto* username = h.child<QLineEdit>("username_field");
        auto* password = h.child<QLineEdit>("password_field");
        auto* fill = h.child<QCheckBox>("fill_credentials_check");

        // No profile selected: typed by hand, then a letter of search and the fill-in switch.
        QCOMPARE(selector(h)->currentText(), QString::fromUtf8(NO_PROFILE_LABEL));
        // setText changes the fields without choosing anything, so the selector stays at the entry
        // without a profile and no stored values stand behind these texts.
        username->setText(QStringLiteral("handuser"));
        password->setText(QStringLiteral("hand-secret"));
        type(h, QStringLiteral("π"));
        fill->setChecked(false);
        fill->setChecked(true);
        h.child<QPushButton>("clear_profile_search_button")->click();
        settle(h);
        QCOMPARE(username->text(), QStringLiteral("handuser"));
        QCOMPARE(password->text(), QStringLiteral("hand-secret"));

        // A selected profile whose user name was changed by hand: the search keeps both.
        choose(h, QStringLiteral("Γιώργος Παπά"));
        QCOMPARE(username->text(), QStringLiteral("gpapa"));
        username->setText(QStringLiteral("gpapa-new"));
        type(h, QStringLiteral("παπ"));
        // The stored user name is still gpapa, so a reload of the profile during the search would
        // show up here.
        QCOMPARE(username->text(), QStringLiteral("gpapa-new"));
        QCOMPARE(password->text(), QStringLiteral("Secret-1"));

        // Choosing the profile again shows its stored values; a search that leaves it out
        // keeps it chosen, listed last, and says so.
        choose(h, QStringLiteral("Γιώργος Παπά"));
        QCOMPARE(username->text(), QStringLiteral("gpapa"));
        auto* note = h.child<QLabel>("profile_search_note");
        // isHidden() tells whether the label itself is hidden. isVisible() would be false here in
        // any case, because the window has not been shown yet.
        QVERIFY(note->isHidden());
        h.window->show();  // laid out as on screen
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        const auto selector_place = [&] {
            // Showing or hiding a widget only posts a layout request. It is delivered here before
            // the position is read; otherwise the old position would be compared with itself and a
            // shift would go unnoticed.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            return selector(h)->mapTo(h.window.get(), QPoint());
        };
        // Measured while the note is still hidden, so the comparison after the search shows
        // whether its appearance pushes the selector away.
        const QPoint place_before = selector_place();
        type(h, QStringLiteral("ζαχ"));
        QCOMPARE(selector_place(), place_before);  // nothing moved under the pointer
        QCOMPARE(username->text(), QStringLiteral("gpapa"));
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Γιώργος Παπά — ")));
        QCOMPARE(selector(h)->currentIndex(), selector(h)->count() - 1);
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(),
                 QStringLiteral("Το επιλεγμένο προφίλ «Γιώργος Παπά» δεν είναι στα αποτελέσματα της "
                                "αναζήτησης."));
        search(h)->clear();
        settle(h);
        // With the search empty the selected profile is among the results again, so the note has
        // nothing to report.
        QVERIFY(note->isHidden());
    }

    void typingSearchesOffTheGuiThreadAndShowsTheLastText() {
        seed_profiles(office_profiles());
        WindowHarness h;
        // Keys faster than the searches: the texts typed meanwhile are dropped, the last one is shown.
        for (const char* text : {"ζ", "ζα", "ζαχ", "βασ"}) search(h)->setText(QString::fromUtf8(text));
        // The four texts are set without returning to the event loop, so the search is still
        // pending here.
        QVERIFY(h.window->profile_panel()->search_pending());
        settle(h);
        // The three earlier texts would all list Νικολέτα Ζαχαρίου. Seeing only Μαρία proves that
        // no late answer to one of them replaced the last result.
        QCOMPARE(listed_labels(selector(h)), QStringList{"Μαρία Βασιλείου"});
        // Return before the search has answered chooses from what was typed.
        search(h)->setText(QStringLiteral("ζαχ"));
        QTest::keyClick(search(h), Qt::Key_Return);
        // There is no settle() before this check on purpose: the list still held Μαρία when Return
        // was pressed, so choosing its first entry would have picked the wrong profile.
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Νικολέτα Ζαχαρίου — ")));
        settle(h);
        QCOMPARE(listed_labels(selector(h)), QStringList{"Νικολέτα Ζαχαρίου"});
        // Checked again after the wait, because results that arrive late must not undo the choice
        // made with Return.
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Νικολέτα Ζαχαρίου — ")));
    }

    void searchKeysChooseMoveAndClear() {
        seed_profiles(office_profiles());
        WindowHarness h;
        // Keyboard focus and the drop-down list need a window that is on screen, so this test
        // shows it first.
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        search(h)->setFocus();
        type(h, QStringLiteral("βασ"));
        // Index 1 is the first profile, after the entry without one.
        const QString first = selector(h)->itemText(1);
        QTest::keyClick(search(h), Qt::Key_Return);  // the first profile shown is chosen
        QCOMPARE(selector(h)->currentText(), first);
        QVERIFY(h.window->profile_panel()->selected_profile_id().has_value());
        QTest::keyClick(search(h), Qt::Key_Escape);  // the search is emptied, the choice stays
        settle(h);
        QCOMPARE(search(h)->text(), QString());
        QCOMPARE(selector(h)->currentText(), first);
        QTest::keyClick(search(h), Qt::Key_Down);  // into the list
        // The list may open only after further events, so its visibility is polled and not checked
        // at once.
        QTRY_VERIFY(selector(h)->view()->isVisible());
        selector(h)->hidePopup();
    }

    // Each block closes its window before the next one opens, so a choice can reach the next start
    // only through the database file.
    void choosingRecordsTheDefaultForTheNextStart() {
        seed_profiles(office_profiles());
        {
            WindowHarness h;
            QCOMPARE(selector(h)->currentText(), QString::fromUtf8(NO_PROFILE_LABEL));
            choose(h, QStringLiteral("Μαρία Βασιλείου"));
        }
        {
            WindowHarness h;
            QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Μαρία Βασιλείου — ")));
            // The count is the size of OFFICE. It appears at start-up, whereas choosing a profile
            // by hand gives a different status text.
            QCOMPARE(h.window->status_text(),
                     QStringLiteral("Η κρυπτογραφημένη βάση περιέχει 7 προφίλ Taxisnet."));
            choose(h, QString::fromUtf8(NO_PROFILE_LABEL));
            QCOMPARE(h.window->status_text(),
                     QStringLiteral("Δεν έχει επιλεγεί αποθηκευμένο προφίλ Taxisnet."));
            // This opens the database file a second time beside the window, so it checks what was
            // really stored. Choosing no profile is recorded as well: the earlier default is
            // cleared and not kept.
            QCOMPARE(window_database().get_default_profile_id(), std::optional<std::string>());
        }
        WindowHarness h;
        QCOMPARE(selector(h)->currentText(), QString::fromUtf8(NO_PROFILE_LABEL));
    }

    void editorChecks_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("tax_id");
        QTest::addColumn<QString>("birth_date");
        QTest::addColumn<QString>("refusal");  // title of the error, empty when accepted
        // The label is a single space, so it counts as missing once the ends are trimmed.
        QTest::newRow("no label") << false << " "
                                  << "u"
                                  << "p"
                                  << ""
                                  << ""
                                  << "Λείπει ονομασία";
        QTest::newRow("no user name") << false << "L"
                                      << " "
                                      << "p"
                                      << ""
                                      << ""
                                      << "Λείπει χρήστης";
        QTest::newRow("new without password") << false << "L"
                                              << "u"
                                              << ""
                                              << ""
                                              << ""
                                              << "Λείπει κωδικός";
        QTest::newRow("edit without password keeps it") << true << "L"
                                                        << "u"
                                                        << ""
                                                        << ""
                                                        << ""
                                                        << "";
        QTest::newRow("label of 121") << false << QString(121, QChar(0x03B1)) << "u"
                                      << "p"
                                      << ""
                                      << ""
                                      << "Πολύ μεγάλο κείμενο";
        QTest::newRow("tax number of 8 digits") << false << "L"
                                                << "u"
                                                << "p"
                                                << "12345678"
                                                << ""
                                                << "Μη έγκυρο ΑΦΜ";
        // Nine characters, but only eight of them digits: the length alone does not make a tax
        // number valid.
        QTest::newRow("tax number with a letter") << false << "L"
                                                  << "u"
                                                  << "p"
                                                  << "12345678Α"
                                                  << ""
                                                  << "Μη έγκυρο ΑΦΜ";
        // Spaces around the number are dropped before the check, and the stored value is the
        // trimmed one.
        QTest::newRow("tax number of 9 digits") << false << "L"
                                                << "u"
                                                << "p"
                                                << " 123456789 "
                                                << ""
                                                << "";
        // Day and month may be given with a single digit.
        QTest::newRow("date 5/3/1990") << false << "L"
                                       << "u"
                                       << "p"
                                       << ""
                                       << "5/3/1990"
                                       << "";
        // 2000 is divisible by 400 and so is a leap year, while 2001 in the next row is not. The
        // pair shows that the date is checked against the calendar and not only for its form.
        QTest::newRow("date 29/02/2000") << false << "L"
                                         << "u"
                                         << "p"
                                         << ""
                                         << "29/02/2000"
                                         << "";
        QTest::newRow("date 29/02/2001") << false << "L"
                                         << "u"
                                         << "p"
                                         << ""
                                         << "29/02/2001"
                                         << "Μη έγκυρη ημερομηνία";
        QTest::newRow("date 31/04/1990") << false << "L"
                                         << "u"
                                         << "p"
                                         << ""
                                         << "31/04/1990"
                                         << "Μη έγκυρη ημερομηνία";
        // A real date, refused for its form: the year must come last, with slashes between the
        // parts.
        QTest::newRow("date 1990-04-01") << false << "L"
                                         << "u"
                                         << "p"
                                         << ""
                                         << "1990-04-01"
                                         << "Μη έγκυρη ημερομηνία";
    }
    void editorChecks() {
        QFETCH(bool, editing);
        QFETCH(QString, label);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, tax_id);
        QFETCH(QString, birth_date);
        QFETCH(QString, refusal);
        ScriptedDialogs dialogs;
        const CredentialProfile stored = make_profile({"Παλιό", "old", "", "", "", ""}, "Stored password");
        // A null profile opens the editor for a new entry, a pointer to one opens it for editing.
        // Only the edit case has a password to fall back on.
        CredentialProfileDialog editor(nullptr, QStringLiteral("Επεξεργασία"), editing ? &stored : nullptr,
                                       dialogs);
        // The field starts empty even for a stored profile, so the old password is not shown and
        // an empty field can mean "keep it".
        QCOMPARE(editor.password_field()->text(), QString());
        editor.label_field()->setText(label);
        editor.username_field()->setText(username);
        editor.password_field()->setText(password);
        editor.owner_field("tax_id")->setText(tax_id);
        editor.owner_field("birth_date")->setText(birth_date);
        // The dialog is not run with exec(); the check is called directly. A dialog that has not
        // been accepted reports Rejected, which is what a refused input must leave behind.
        editor.try_accept();
        if (!refusal.isEmpty()) {
            QCOMPARE(editor.result(), int(QDialog::Rejected));
            // Exactly one message: the check stops at the first fault it finds.
            QCOMPARE(dialogs.shown.size(), std::size_t(1));
            QCOMPARE(dialogs.shown[0].title, refusal);
            QVERIFY(!editor.take_result());
            return;
        }
        QVERIFY(dialogs.shown.empty());
        auto result = editor.take_result();
        QVERIFY(result);
        QCOMPARE(QString::fromStdString(result->label), label.trimmed());
        QCOMPARE(QString::fromStdString(result->owner.tax_id), tax_id.trimmed());
        // The password is compared as typed, without the trimming that the label and the tax
        // number get.
        QCOMPARE(QString::fromUtf8(result->password.data(), qsizetype(result->password.size())),
                 editing ? QStringLiteral("Stored password") : password);
    }

    void editorOpensOnTheOwnerDetailsWhenAsked() {
        ScriptedDialogs dialogs;
        const CredentialProfile stored = make_profile({"Παλιό", "old", "Παλαιού", "", "", ""});
        for (const auto tab : {ProfileEditorTab::sign_in, ProfileEditorTab::owner_details}) {
            CredentialProfileDialog editor(nullptr, QStringLiteral("Επεξεργασία"), &stored, dialogs, tab);
            QCOMPARE(editor.findChild<QTabWidget*>()->currentIndex(),
                     tab == ProfileEditorTab::sign_in ? 0 : 1);
        }
    }

    void newEditAndDeleteWorkOnTheDatabase() {
        WindowHarness h;
        QVERIFY(h.child<QWidget>("new_profile_button")->isEnabled());
        // Answers are used up in the order they are queued and must be there before the click,
        // since the dialog opens and finishes within it. The tax number here has eight digits, so
        // this first form is refused.
        h.dialogs->answers.push_back(ScriptedDialogs::ProfileForm{
            QStringLiteral("Ιωάννα Δήμου"),
            QStringLiteral("idimou"),
            QStringLiteral(" pass word "),
            {{"last_name", QStringLiteral("Δήμου")}, {"tax_id", QStringLiteral("12345678")}}});
        // The second form answers the same editor after the refusal. Its empty parts leave the
        // fields as they are, so only the tax number changes, and the label and password checked
        // below come from the first form.
        h.dialogs->answers.push_back(
            ScriptedDialogs::ProfileForm{{}, {}, {}, {{"tax_id", QStringLiteral("123456789")}}});
        h.child<QPushButton>("new_profile_button")->click();
        QCOMPARE(h.dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Μη έγκυρο ΑΦΜ"));
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Αποθηκεύτηκε το προφίλ «Ιωάννα Δήμου» στη Vastora."));
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Ιωάννα Δήμου — ")));
        const auto id = h.window->profile_panel()->selected_profile_id();
        // Saving a new profile also selects it and makes it the default for the next start.
        QCOMPARE(window_database().get_default_profile_id(), id);
        QCOMPARE(window_database().get(id)->password, std::string(" pass word "));
        QCOMPARE(h.child<QLabel>("profile_total_line")->text(),
                 QStringLiteral("Προφίλ στη βάση: 1 · Εμφανίζονται έως 100 αποτελέσματα"));

        search(h)->setText(QStringLiteral("δημ"));  // overtaken by the edit's own refresh
        h.dialogs->answers.push_back(
            ScriptedDialogs::ProfileForm{QStringLiteral("Ιωάννα Δήμου-Ρήγα"), {}, {}, {}});
        h.child<QPushButton>("edit_profile_button")->click();
        // The recorded text is the label the editor opened with, before the scripted form changed
        // it.
        QCOMPARE(h.dialogs->last(QStringLiteral("profile_editor"))->text, QStringLiteral("Ιωάννα Δήμου"));
        QCOMPARE(h.window->status_text(), QStringLiteral("Ενημερώθηκε το προφίλ «Ιωάννα Δήμου-Ρήγα»."));
        // The edit empties the search field, so the renamed profile is listed even if the typed
        // text would no longer match it.
        QCOMPARE(search(h)->text(), QString());
        QCOMPARE(h.window->profile_panel()->selected_profile_id(), id);
        const auto edited = window_database().get(id);
        // The form gave no password, so the stored one is kept, spaces included.
        QCOMPARE(edited->password, std::string(" pass word "));
        QCOMPARE(edited->owner.tax_id, std::string("123456789"));

        h.child<QPushButton>("delete_profile_button")->click();  // answered "no"
        QCOMPARE(h.dialogs->last(QStringLiteral("yes_no"))->text,
                 QStringLiteral("Να διαγραφεί οριστικά το προφίλ «Ιωάννα Δήμου-Ρήγα»;"));
        QCOMPARE(window_database().count(), 1);
        // With no answer queued the question above counted as "no" and nothing was deleted. This
        // one lets the same click go through.
        h.dialogs->answers.push_back(true);
        h.child<QPushButton>("delete_profile_button")->click();
        QCOMPARE(window_database().count(), 0);
        QCOMPARE(selector(h)->currentText(), QString::fromUtf8(NO_PROFILE_LABEL));
        QCOMPARE(h.window->status_text(), QStringLiteral("Διαγράφηκε το προφίλ «Ιωάννα Δήμου-Ρήγα»."));
        // Once the last profile is gone there is nothing left to delete or export, so both buttons
        // are switched off.
        QVERIFY(!h.child<QWidget>("delete_all_profiles_button")->isEnabled());
        QVERIFY(!h.child<QWidget>("export_backup_button")->isEnabled());
    }

    void switchOffDisablesTheControlsButKeepsTheSelection() {
        seed_profiles(office_profiles(), std::nullopt);
        WindowHarness h;
        // A profile is chosen first, because otherwise buttons that need a selection could be off
        // for that reason and the checks after the switch would prove nothing.
        choose(h, QStringLiteral("Γιώργος Παπά"));
        for (const char* name : {"edit_profile_button", "delete_profile_button", "declaration_button",
                                 "authorization_button", "eparavolo_button", "delete_all_profiles_button"})
            QVERIFY2(h.child<QWidget>(name)->isEnabled(), name);
        h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
        for (const char* name : {"profile_search_field", "profile_combo", "username_field", "password_field",
                                 "new_profile_button", "edit_profile_button", "delete_profile_button",
                                 "declaration_button", "authorization_button", "eparavolo_button",
                                 "delete_all_profiles_button", "remember_credentials_check"})
            QVERIFY2(!h.child<QWidget>(name)->isEnabled(), name);
        // Backups do not depend on the switch.
        QVERIFY(h.child<QWidget>("export_backup_button")->isEnabled());
        QVERIFY(h.child<QWidget>("import_backup_button")->isEnabled());
        // Switching off must not clear anything: the chosen profile and its user name stay, only
        // out of reach.
        QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Γιώργος Παπά — ")));
        QCOMPARE(h.child<QLineEdit>("username_field")->text(), QStringLiteral("gpapa"));
    }

    void startupCopiesTheOlderFilesOnlyOnce() {
        const auto older = std::vector<CredentialProfile>{make_profile({"Α", "user-a", "", "", "", ""}),
                                                          make_profile({"Β", "user-b", "", "", "", ""}),
                                                          make_profile({"Γ", "user-c", "", "", "", ""})};
        // The second of the three is the default, so the selection seen after the copy must come
        // from the stored default id and not from the first or last position.
        write_protected_profiles(older, older[1].profile_id);
        {
            WindowHarness h;
            QVERIFY(h.window->log_text().contains(
                QStringLiteral("• Αντιγράφηκαν 3 υπάρχοντα προφίλ στη βάση Vastora.")));
            QVERIFY(selector(h)->currentText().startsWith(QStringLiteral("Β — ")));
            QCOMPARE(h.window->status_text(),
                     QStringLiteral("Η κρυπτογραφημένη βάση περιέχει 3 προφίλ Taxisnet."));

            h.child<QPushButton>("delete_all_profiles_button")->click();  // answered "no"
            QCOMPARE(h.dialogs->last(QStringLiteral("yes_no"))->title,
                     QStringLiteral("Διαγραφή όλης της βάσης"));
            QCOMPARE(h.dialogs->last(QStringLiteral("yes_no"))->text,
                     QStringLiteral("Να διαγραφούν οριστικά και τα 3 προφίλ;\n\nΔημιουργήστε πρώτα ένα "
                                    "κρυπτογραφημένο backup."));
            QCOMPARE(window_database().count(), 3);
            h.dialogs->answers.push_back(true);
            h.child<QPushButton>("delete_all_profiles_button")->click();
            QCOMPARE(window_database().count(), 0);
            QCOMPARE(h.window->status_text(), QStringLiteral("Διαγράφηκαν όλα τα προφίλ της Vastora."));
        }
        // The deleted profiles stay deleted, although the older file still holds them.
        WindowHarness h;
        // The older file is still there at this start, so the missing copy is not due to a missing
        // source. Without this check the test would also pass if the first start had removed the
        // file.
        QVERIFY(fs::exists(TAXISNET_PROFILES_PATH()));
        QCOMPARE(window_database().count(), 0);
        QVERIFY(!h.window->log_text().contains(QStringLiteral("Αντιγράφηκαν")));
        QCOMPARE(combo_entries(selector(h)), QStringList{QString::fromUtf8(NO_PROFILE_LABEL)});
        fs::remove(TAXISNET_PROFILES_PATH());
    }

    void unreadableOlderFileIsReportedAndTheWindowStaysUsable() {
        write_file(TAXISNET_PROFILES_PATH(), "not a protected blob");
        WindowHarness h;
        // The exact wording is left open: there must be some message, and the log must hold the
        // same one.
        QVERIFY(!h.window->status_text().isEmpty());
        QVERIFY(h.window->log_text().contains(h.window->status_text()));
        QCOMPARE(combo_entries(selector(h)), QStringList{QString::fromUtf8(NO_PROFILE_LABEL)});
        QVERIFY(h.child<QWidget>("new_profile_button")->isEnabled());
        fs::remove(TAXISNET_PROFILES_PATH());
    }

    void databaseThatCannotOpenStopsTheWindow() {
        // The value is copied because the text getenv points to may change with setenv. APPDATA
        // must be set at this point, as a string cannot be built from a null pointer.
        const std::string saved = std::getenv("APPDATA");
        const fs::path blocker = isolated_home() / "blocker";
        write_file(blocker, "x");
        // The new path runs through a regular file, so no folder can be created below it, whatever
        // rights the user running the test has.
        setenv("APPDATA", (blocker / "AppData").c_str(), 1);
        bool refused = false;
        try {
            WindowHarness h;
        } catch (const LargeProfileDatabaseError& failure) {
            // Records that the error was thrown. Without the flag, a window that opened normally
            // would skip the handler and the test would pass.
            refused = true;
            QCOMPARE(
                QString::fromStdString(start_failure_text(failure)),
                QStringLiteral("Η εφαρμογή δεν μπορεί να ξεκινήσει, γιατί η κρυπτογραφημένη βάση προφίλ δεν "
                               "άνοιξε.\n\nΔεν ήταν δυνατή η δημιουργία της κρυπτογραφημένης βάσης προφίλ. Ο "
                               "φάκελος «%1» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.")
                    .arg(QString::fromStdString(DATA_DIRECTORY().string())));
        }
        // Put back before the test ends, so that cleanup() and the tests after this one work on
        // the isolated data folder again.
        setenv("APPDATA", saved.c_str(), 1);
        QVERIFY(refused);
    }

    // Credentials typed without a profile need a name before they can be stored, so the start asks
    // for one. Without a usable name neither the database nor the certification may be touched.
    void certificationStartStoresTheCredentials() {
        WindowHarness h;
        h.pdf_field()->setText(QString::fromStdString(write_pdf().string()));
        h.child<QLineEdit>("username_field")->setText(QStringLiteral("newuser"));
        h.child<QLineEdit>("password_field")->setText(QStringLiteral(" p1 "));

        h.start_button()->click();  // the name question cancelled
        QCOMPARE(h.dialogs->last(QStringLiteral("text"))->title, QStringLiteral("Ονομασία προφίλ"));
        // A name of spaces only counts as no name, so this start ends like the cancelled one,
        // without an error message.
        h.dialogs->answers.push_back(ScriptedDialogs::typed(QStringLiteral("   ")));
        h.start_button()->click();
        QCOMPARE(h.requests.size(), std::size_t(0));
        QCOMPARE(window_database().count(), 0);
        QCOMPARE(h.dialogs->shown.size(), std::size_t(2));  // no message besides the questions

        h.dialogs->answers.push_back(ScriptedDialogs::typed(QStringLiteral("  Νέος πελάτης ")));
        h.start_button()->click();
        QCOMPARE(h.requests.size(), std::size_t(1));
        // The search text has no accent and no capital, and still finds «Νέος πελάτης».
        const auto stored = window_database().search("νεος");
        QCOMPARE(stored.size(), std::size_t(1));
        QCOMPARE(stored[0].label, std::string("Νέος πελάτης"));
        QCOMPARE(stored[0].username, std::string("newuser"));
        // The name was trimmed, but spaces around a password may belong to it, so they are stored
        // as typed.
        QCOMPARE(std::string(stored[0].password.view()), std::string(" p1 "));
        QCOMPARE(window_database().get_default_profile_id(),
                 std::optional<std::string>(stored[0].profile_id));
        // The window also moves its selection to the new profile, so the typed credentials now
        // belong to a stored entry.
        QCOMPARE(h.window->profile_panel()->selected_profile_id(),
                 std::optional<std::string>(stored[0].profile_id));
        // The start above really set a certification going. It has to finish before the window is
        // destroyed and cleanup() removes the data folder.
        QTRY_VERIFY(!h.window->certification_running());
    }
};

PELORA_QTEST_MAIN(ProfilePanelTest)
#include "profile_panel_test.moc"
