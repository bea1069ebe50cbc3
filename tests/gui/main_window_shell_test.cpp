// The window's own controls: initial states, the browser choice, the PDF chooser,
// the folder menu, the newest certified PDF, scrolling and Greek dialog buttons.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <cstdlib>

#include "app/paths.h"
#include "gui/content_scroller.h"
#include "gui/readable_colour.h"
#include "gui/single_instance.h"
#include "gui/verified_pdf_search.h"
#include "gui/window_memory.h"
#include "isolated_home.h"
#include "platform/drivers/browser_readiness.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// Writes first and sets the time afterwards, because writing would set it back to now. A larger
// age means an older file. Fixed ages give a certain order without waiting between files, whose
// own times might otherwise be equal.
void write_aged(const fs::path& path, const std::string& bytes, int age_seconds) {
    write_file(path, bytes);
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(age_seconds));
}

// Sends one wheel event in angle units, where 120 is a full notch and a negative delta turns
// towards the person, which scrolls down. The pixel delta stays empty, as with an ordinary mouse.
// sendEvent() delivers at once, so a test can read the scroll bars on the next line.
void wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// Points APPDATA somewhere that cannot be created, for the life of the object.
class UnwritableDataFolder {
public:
    // Puts an ordinary file where a parent folder is expected. Creating a folder beneath a file
    // fails whoever runs the test, while removed write permission would not stop an administrator.
    UnwritableDataFolder() : saved_(std::getenv("APPDATA")) {
        const fs::path blocker = isolated_home() / "not-a-folder";
        write_file(blocker, "x");
        setenv("APPDATA", (blocker / "AppData").c_str(), 1);
    }
    // Puts the variable back even when a failed check leaves the test early, so that later tests
    // find their data folder again.
    ~UnwritableDataFolder() { setenv("APPDATA", saved_.c_str(), 1); }

private:
    std::string saved_;
};

}  // namespace

class MainWindowShellTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function and each data row. Several tests rely on it, such
    // as those that need a person without a stored browser or a download folder that does not
    // exist yet. Removing something that is not there is no error.
    void cleanup() {
        fs::remove_all(DOWNLOAD_DIRECTORY());
        fs::remove(BROWSER_PREFERENCES_PATH());
        fs::remove(window_memory_path());
    }

    void startsWithTheInitialStates() {
        // Written before the window exists, since the window takes the stored choice while it is
        // being built. The stored value "msedge" has to appear under the name used in the list,
        // "Microsoft Edge".
        write_file(BROWSER_PREFERENCES_PATH(),
                   R"({"version": 1, "browsers": {"pelora-pdf-professional": "msedge"}})");
        WindowHarness h;
        QCOMPARE(h.window->status_text(), QStringLiteral("Επιλέξτε ένα PDF για να ξεκινήσετε."));
        QStringList browsers;
        for (int i = 0; i < h.browser_combo()->count(); ++i) browsers << h.browser_combo()->itemText(i);
        QCOMPARE(browsers, (QStringList{QStringLiteral("Firefox"), QStringLiteral("Chrome"),
                                        QStringLiteral("Microsoft Edge")}));
        QCOMPARE(h.browser_combo()->currentText(), QStringLiteral("Microsoft Edge"));
        QVERIFY(!h.browser_combo()->isEditable());

        // What can be used with nothing stored yet: starting, creating a profile, bringing in a
        // backup and reading the help.
        for (const char* name :
             {"start_button", "new_profile_button", "import_backup_button", "document_help_button"}) {
            QVERIFY2(h.child<QWidget>(name)->isEnabled(), name);
        }
        // These need something that is not there at the start, such as a profile to edit or an
        // open browser to close. The name is passed to the check so that a failure tells which
        // control was wrong.
        for (const char* name : {"edit_profile_button", "delete_profile_button", "delete_all_profiles_button",
                                 "export_backup_button", "close_browser_button", "declaration_button",
                                 "authorization_button", "eparavolo_button"}) {
            QVERIFY2(!h.child<QWidget>(name)->isEnabled(), name);
        }
        auto* profiles = h.child<QComboBox>("profile_combo");
        // The list is not empty without profiles: it holds one entry that says so, and that entry
        // must not count as a profile.
        QCOMPARE(profiles->count(), 1);
        QCOMPARE(profiles->currentText(), QStringLiteral("Χωρίς αποθηκευμένο προφίλ"));
        QVERIFY(h.child<QCheckBox>("fill_credentials_check")->isChecked());
        QVERIFY(h.child<QCheckBox>("remember_credentials_check")->isChecked());
        QCOMPARE(h.child<QLineEdit>("password_field")->echoMode(), QLineEdit::Password);
        QVERIFY(h.child<QPlainTextEdit>("log")->isReadOnly());
        QCOMPARE(h.window->minimumSize(), QSize(640, 480));
        QStringList folder_entries;
        for (QAction* action : h.child<QMenu>("pdf_folders_menu")->actions())
            folder_entries << action->text();
        QCOMPARE(
            folder_entries,
            (QStringList{QStringLiteral("Φάκελος αρχικού PDF"), QStringLiteral("Φάκελος βεβαιωμένων PDF"),
                         QStringLiteral("Φάκελος δημιουργημένων δηλώσεων / εξουσιοδοτήσεων")}));

        // Turning filling off disables the credential controls and keeps the field values.
        h.child<QLineEdit>("username_field")->setText(QStringLiteral("user"));
        // setChecked() sends the same toggled signal as a click, so the window reacts as it would
        // to the person.
        h.child<QCheckBox>("fill_credentials_check")->setChecked(false);
        for (const char* name : {"username_field", "password_field", "profile_search_field", "profile_combo",
                                 "new_profile_button", "remember_credentials_check"}) {
            QVERIFY2(!h.child<QWidget>(name)->isEnabled(), name);
        }
    }

    void browserListMarksWhatWorksHereAndANewcomerGetsIt() {
        // This machine: Chromium with its driver on PATH, no Firefox.
        if (browser_readiness("Firefox") != BrowserReadiness::not_installed ||
            browser_readiness("Chrome") != BrowserReadiness::ready)
            QSKIP("needs Chromium with its driver and no Firefox");
        {
            // The inner block destroys this window before the second one is built, so the two do
            // not share the preference file while both are open.
            WindowHarness h;  // no preference file: a newcomer
            // Firefox comes first in the list but is not installed here, so the first usable
            // browser is taken and not simply the first entry.
            QCOMPARE(h.browser_combo()->currentText(), QStringLiteral("Chrome"));
            QVERIFY(!fs::exists(BROWSER_PREFERENCES_PATH()));  // nothing stored behind the person's back
            const auto note = [&](int index) {
                return h.browser_combo()->itemData(index, Qt::ToolTipRole).toString();
            };
            QCOMPARE(note(0), QStringLiteral("Ο Firefox δεν βρέθηκε σε αυτόν τον υπολογιστή."));
            QCOMPARE(note(1), QStringLiteral("Ο Chrome είναι έτοιμος για χρήση σε αυτόν τον υπολογιστή."));
            // The same sentence is given to assistive technology, since neither the icon nor the
            // tooltip helps someone who cannot see them.
            QCOMPARE(h.browser_combo()->itemData(0, Qt::AccessibleDescriptionRole).toString(), note(0));
            QVERIFY(!h.browser_combo()->itemIcon(0).isNull() && !h.browser_combo()->itemIcon(1).isNull());
        }
        // A stored choice stays, even one that cannot work here.
        const std::string stored = R"({"version": 1, "browsers": {"pelora-pdf-professional": "Firefox"}})";
        write_file(BROWSER_PREFERENCES_PATH(), stored);
        WindowHarness h;
        QCOMPARE(h.browser_combo()->currentText(), QStringLiteral("Firefox"));
        // Compared byte for byte: starting up may not rewrite the file, not even with the same
        // choice in another layout.
        QCOMPARE(read_file_bytes(BROWSER_PREFERENCES_PATH()), stored);
    }

    void browserChoiceIsStoredAtOnce() {
        WindowHarness h;
        h.browser_combo()->setCurrentIndex(2);
        // Qt sends activated only for a choice made by the person, not for setCurrentIndex(), so
        // the test sends it itself. Setting the index first matters, because the combo box then
        // shows the entry that the signal names.
        Q_EMIT h.browser_combo()->activated(2);
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Ο Microsoft Edge αποθηκεύτηκε ως προεπιλεγμένος browser."));
        QCOMPARE(h.window->log_text(), QStringLiteral("• Προεπιλεγμένος browser: Microsoft Edge."));
        // The name is looked for with its quotation marks, so it must be stored as a complete JSON
        // string.
        QVERIFY(read_file_bytes(BROWSER_PREFERENCES_PATH()).find("\"Microsoft Edge\"") != std::string::npos);

        // Made after the first choice was saved and with the window already open, so the data
        // folder has to be worked out again for each save. It is destroyed before the window,
        // which therefore closes with the proper folder back in place.
        UnwritableDataFolder unwritable;
        h.browser_combo()->setCurrentIndex(1);
        Q_EMIT h.browser_combo()->activated(1);
        // The data folder is a path through a file: gone, in the words of every writer.
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Δεν αποθηκεύτηκε η προεπιλογή browser: Ο φάκελος «%1» δεν είναι πλέον "
                                "διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.")
                     .arg(QString::fromStdString(DATA_DIRECTORY().string())));
        // The log repeats the status line and adds the system's error number and text, which the
        // status line leaves out. On Linux error 20 means that part of the path is not a folder.
        QVERIFY(h.window->log_text().endsWith(QStringLiteral("• ") + h.window->status_text() +
                                              QStringLiteral(" [errno 20: Not a directory]")));
        // The choice stays selected although it could not be saved, so it can still be used in
        // this session.
        QCOMPARE(h.browser_combo()->currentText(), QStringLiteral("Chrome"));
    }

    void choosingAPdfFillsTheFieldUnlessCancelled() {
        WindowHarness h;
        h.pdf_field()->setText(QStringLiteral("old.pdf"));
        // No answer is queued, so the chooser counts as cancelled and the earlier path must
        // survive.
        h.window->_choose_pdf();
        QCOMPARE(h.pdf_field()->text(), QStringLiteral("old.pdf"));
        QCOMPARE(h.dialogs->last(QStringLiteral("open_file"))->title,
                 QStringLiteral("Επιλέξτε το PDF για βεβαίωση"));
        QCOMPARE(h.dialogs->last(QStringLiteral("open_file"))->text,
                 QStringLiteral("Αρχεία PDF (*.pdf);;Όλα τα αρχεία (*)"));
        // Assigning replaces the whole queue, so the next dialog receives exactly this path.
        h.dialogs->answers = {QStringLiteral("/home/x/νέο.pdf")};
        h.window->_choose_pdf();
        QCOMPARE(h.pdf_field()->text(), QStringLiteral("/home/x/νέο.pdf"));
    }

    void placeSizeAndPdfFolderAreRememberedPerUser() {
        fs::remove(window_memory_path());
        {
            WindowHarness h;
            h.window->show();
            QTRY_VERIFY(h.window->isMaximized());  // the first start
            // The order matters: the geometry is set after leaving the maximised state, so that it
            // belongs to the normal window and is the one remembered.
            h.window->showNormal();
            h.window->setGeometry(40, 50, 900, 600);
            // The file does not have to exist. Its folder is remembered from the path alone.
            h.dialogs->answers = {QStringLiteral("/srv/σχολή/έγγραφα/a.pdf")};
            h.window->_choose_pdf();
            // Closing is what writes the memory, which is loaded again just after this block.
            QVERIFY(h.window->close());
        }
        const WindowMemory memory = load_window_memory();
        QCOMPARE(memory.maximized, false);
        // Only the size is compared, since a window manager may move a window from the place it
        // asked for.
        QCOMPARE(memory.geometry->size(), QSize(900, 600));
        QCOMPARE(memory.pdf_folder, QStringLiteral("/srv/σχολή/έγγραφα"));
        WindowHarness h;
        h.window->show();
        // On a first start the window is maximised a little after it is shown. The wait gives that
        // step time to happen, so the check below does not pass merely because it came too early.
        QTest::qWait(50);
        QVERIFY(!h.window->isMaximized());
        QCOMPARE(h.window->geometry().size(), QSize(900, 600));
        h.window->_choose_pdf();
        // This time the dialog is cancelled; what counts is the folder in which it was told to
        // open.
        QCOMPARE(h.dialogs->last(QStringLiteral("open_file"))->extra, QStringLiteral("/srv/σχολή/έγγραφα"));
        fs::remove(window_memory_path());
    }

    void ctrlOChoosesAPdfAndCtrlFGoesToTheProfileSearch() {
        WindowHarness h;
        h.window->show();
        h.window->activateWindow();
        // Keyboard shortcuts work in the active window, so the keys may not be sent before the
        // window system has made it active.
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QTest::keyClick(h.window.get(), Qt::Key_O, Qt::ControlModifier);
        QVERIFY(h.dialogs->last(QStringLiteral("open_file")) != nullptr);
        auto* search = h.child<QLineEdit>("profile_search_field");
        QTest::keyClick(h.window.get(), Qt::Key_F, Qt::ControlModifier);
        // Waits because the focus may change only after the event loop has run.
        QTRY_VERIFY(search->hasFocus());
    }

    void aPdfDroppedOnTheWindowIsChosen_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("taken");
        // The ending is in capitals on purpose: it is compared without regard to case. The test
        // creates no such file, so the path is taken without looking at the disk.
        QTest::newRow("pdf") << QStringLiteral("/tmp/δήλωση.PDF") << true;
        QTest::newRow("other file") << QStringLiteral("/tmp/notes.txt") << false;
    }
    void aPdfDroppedOnTheWindowIsChosen() {
        QFETCH(QString, file);
        QFETCH(bool, taken);
        WindowHarness h;
        h.pdf_field()->setText(QStringLiteral("old.pdf"));
        // The drag and drop events hold a pointer to this object and do not own it, so it must
        // outlive both.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        // The log is a text control with drop handling of its own. The window has to step in
        // before it, or the path would not reach the PDF field.
        QWidget* target = h.child<QWidget>("log");  // anywhere on the window
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QCOMPARE(enter.isAccepted(), taken);
        // Sent even when the drag was refused. The drop has to check the file again by itself, and
        // for notes.txt the old path must remain.
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        QCOMPARE(h.pdf_field()->text(), taken ? file : QStringLiteral("old.pdf"));
    }

    void notesReadOnADarkPalette() {
        // The palette belongs to the whole application, so the earlier one is saved here and set
        // again once the window is gone.
        const QPalette saved = QApplication::palette();
        QPalette dark;
        dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
        dark.setColor(QPalette::WindowText, QColor(0xf0, 0xf0, 0xf0));
        dark.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
        dark.setColor(QPalette::Text, QColor(0xf0, 0xf0, 0xf0));
        // Set before the window is built, so that its notes are created on the dark background.
        QApplication::setPalette(dark);
        {
            WindowHarness h;
            for (const char* name : {"profile_total_line", "new_pdf_note", "security_note"}) {
                auto* label = h.child<QLabel>(name);
                QVERIFY2(label != nullptr, name);
                const QString style = label->styleSheet();  // "color: #rrggbb;"
                // Takes the seven characters from the hash sign on: from "color: #rrggbb;" the
                // search finds position 7 and "#rrggbb" is left. A style without a readable colour
                // gives an invalid QColor, which the next check catches.
                const QColor shown(style.mid(style.indexOf(QLatin1Char('#')), 7));
                QVERIFY2(shown.isValid(), qPrintable(style));
                // A ratio of 4.5 to 1 is the least that the WCAG guidelines ask for normal text.
                QVERIFY2(contrast_ratio(shown, dark.color(QPalette::Window)) >= 4.5, name);
            }
        }
        QApplication::setPalette(saved);
        // On the light palette the chosen colours stay.
        QCOMPARE(readable_colour(QColor(0x4b, 0x55, 0x63), Qt::white, Qt::black), QColor(0x4b, 0x55, 0x63));
    }

    void secondStartHandsOverToTheRunningOne() {
        // The process number keeps test programs that run at the same time from meeting under one
        // name.
        const QString name = QStringLiteral("pelora-test-%1").arg(QCoreApplication::applicationPid());
        SingleInstance first(name);
        int activations = 0;
        first.on_activation_requested([&] { ++activations; });
        // Nobody is running under the name yet, so there is nobody to hand over to. The call also
        // has to come before the second object is made, since from then on the first one is the
        // running instance.
        QVERIFY(!first.hand_over_to_running());
        SingleInstance second(name);
        QVERIFY(second.hand_over_to_running());
        // The request arrives through the event loop, so it is waited for. The count must be
        // exactly one: a single start may not bring the window forward twice.
        QTRY_COMPARE(activations, 1);
    }

    void newestCertifiedPdfSkipsInvalidFilesAndSubfolders() {
        const fs::path folder = DOWNLOAD_DIRECTORY();
        // A missing folder gives an empty result and no exception.
        QVERIFY(!newest_pdf_in(folder));  // the folder does not exist yet
        // The ages are chosen so that each wrong candidate is newer than the right one. The valid
        // files are 300 and 200 seconds old; the broken one is 100, the text file 50 and those in
        // subfolders 10. A search that left out one of its checks would therefore return the wrong
        // file.
        write_aged(folder / "pelora_document.pdf", "%PDF-1.4 old", 300);
        write_aged(folder / "pelora_document (1).PDF", "%PDF-1.7 newer", 200);
        // The hyphen is missing after "%PDF", so the content is not taken for a PDF although the
        // name ends in .pdf.
        write_aged(folder / "broken.pdf", "%PDF1.4 not a pdf", 100);
        write_aged(folder / "notes.txt", "%PDF-1.4", 50);
        write_aged(folder / "GeneratedDocuments" / "declaration.pdf", "%PDF-1.4", 10);
        write_aged(folder / "e-Paravolo" / "fee.pdf", "%PDF-1.4", 10);
        QCOMPARE(_latest_verified_pdf(),
                 std::optional<fs::path>(fs::canonical(folder / "pelora_document (1).PDF")));
    }

    void folderMenuOpensTheRightFolders() {
        WindowHarness h;
        // No certified PDF yet: the download folder is created and opened.
        h.window->certification()->_open_verified_pdf_folder();
        QVERIFY(fs::is_directory(DOWNLOAD_DIRECTORY()));
        // canonical() throws for a path that does not exist, so the folder has to be there by the
        // time of this comparison.
        QCOMPARE(h.opened.back(), fs::canonical(DOWNLOAD_DIRECTORY()));
        QCOMPARE(h.window->status_text(),
                 QStringLiteral("Άνοιξε ο φάκελος βεβαιωμένων PDF. Δεν υπάρχει ακόμη αποθηκευμένο αρχείο."));

        h.window->certification()->_open_generated_document_folder();
        QCOMPARE(h.opened.back(), fs::canonical(GENERATED_DOCUMENTS_DIRECTORY()));

        const QString source_title = QStringLiteral("Φάκελος αρχικού PDF");
        // Blanks alone count as no choice and bring a hint, not the warning about a file that
        // cannot be found.
        h.pdf_field()->setText(QStringLiteral("   "));
        h.window->certification()->_open_source_pdf_folder();
        QCOMPARE(h.dialogs->last(QStringLiteral("information"))->text,
                 QStringLiteral("Επιλέξτε πρώτα το αρχικό PDF."));
        const fs::path pdf = isolated_home() / "source" / "a.pdf";
        write_file(pdf, "%PDF-1.4");
        // The file exists, but the path is in quotation marks. They are not removed, so this
        // counts as a file that was not found.
        h.pdf_field()->setText(QStringLiteral("\"%1\"").arg(QString::fromStdString(pdf.string())));
        h.window->certification()->_open_source_pdf_folder();
        QCOMPARE(h.dialogs->last(QStringLiteral("warning"))->title, source_title);
        QCOMPARE(h.dialogs->last(QStringLiteral("warning"))->text,
                 QStringLiteral("Το επιλεγμένο αρχικό PDF δεν βρέθηκε στον υπολογιστή."));
        // Taken after the refused attempts, so that the check below proves that this last call
        // opens exactly one folder.
        const std::size_t opened_before = h.opened.size();
        // Blanks around the path, unlike quotation marks, are removed before the file is looked
        // for.
        h.pdf_field()->setText(QStringLiteral(" %1 ").arg(QString::fromStdString(pdf.string())));
        h.window->certification()->_open_source_pdf_folder();
        QCOMPARE(h.opened.size(), opened_before + 1);
        QCOMPARE(h.opened.back(), fs::canonical(pdf.parent_path()));
    }

    void folderThatCannotBeOpenedShowsTheError() {
        WindowHarness h;
        // With false a missing folder is not created: the call returns false, shows the error and
        // leaves the disk as it was.
        QVERIFY(!h.window->certification()->_open_folder(isolated_home() / "missing", false));
        QVERIFY(!fs::exists(isolated_home() / "missing"));
        const ShownDialog* shown = h.dialogs->last(QStringLiteral("error"));
        QCOMPARE(shown->title, QStringLiteral("Άνοιγμα φακέλου"));
        QCOMPARE(shown->text,
                 QStringLiteral("Δεν ήταν δυνατό να ανοίξει ο φάκελος:\n\n%1\n\nΟ φάκελος δεν βρέθηκε.")
                     .arg(QString::fromStdString((isolated_home() / "missing").string())));
    }

    void wheelScrollsTheContentExceptOverControlsThatScroll() {
        WindowHarness h;
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // Waits for the delayed maximising first. If it came after showNormal(), it would undo the
        // small size this test needs.
        QTRY_VERIFY(h.window->isMaximized());  // maximised once the toolkit was idle
        h.window->showNormal();
        // Narrower than the rows' least width (below the window's own minimum, since the
        // wide rows wrap): the content is not squeezed further but scrolls sideways.
        h.window->setMinimumSize(0, 0);
        h.window->resize(480, 400);
        auto* area = h.child<QScrollArea>("content_scroll_area");
        QScrollBar* vertical = area->verticalScrollBar();
        QScrollBar* horizontal = area->horizontalScrollBar();
        // There must be enough room to scroll. The highest value expected below is 90, so a
        // shorter range could cut a step off and give a false result.
        QTRY_VERIFY(vertical->maximum() > 200);
        QTRY_VERIFY(horizontal->maximum() > 0);

        auto* header = h.child<QLabel>("header_title");
        wheel(header, -120);
        QCOMPARE(vertical->value(), 3 * ContentScroller::SCROLL_UNIT);
        wheel(header, 120);
        QCOMPARE(vertical->value(), 0);
        wheel(header, -120, Qt::ShiftModifier);
        // With Shift one notch moves sideways by a single unit, against three units up or down,
        // and the vertical position stays as it was.
        QCOMPARE(horizontal->value(), ContentScroller::SCROLL_UNIT);
        QCOMPARE(vertical->value(), 0);

        // Smooth wheels and touchpads report small steps: scaled, 15 steps of 8 make one notch.
        for (int step = 0; step < 15; ++step) wheel(header, -8);
        // One notch is worth 60 pixels here, so a step of 8 out of 120 gives 4 pixels, and 15 of
        // them give 60. Dividing each step by 120 in whole numbers would give 0 every time, and
        // the content would not move at all.
        QCOMPARE(vertical->value(), 3 * ContentScroller::SCROLL_UNIT);
        wheel(header, -60);  // half a notch
        QCOMPARE(vertical->value(), 3 * ContentScroller::SCROLL_UNIT + 30);
        for (int step = 0; step < 3; ++step) wheel(header, 30);  // back by three quarters of a notch
        // Three steps of 30 make 90 of 120, which is 45 pixels back from 90.
        QCOMPARE(vertical->value(), 3 * ContentScroller::SCROLL_UNIT + 30 - 45);
        // Back to the top, so that any downward movement caused by the next two wheel turns would
        // show as a value other than 0.
        vertical->setValue(0);

        auto* log = h.child<QPlainTextEdit>("log");
        // Wheel events of a scrolling text control arrive at its viewport, so that is where this
        // one is sent. The content must stay still even though the log may have nothing to scroll.
        wheel(log->viewport(), -120);
        QCOMPARE(vertical->value(), 0);
        const int browser = h.browser_combo()->currentIndex();
        wheel(h.browser_combo(), -120);
        QCOMPARE(vertical->value(), 0);
        // A combo box normally steps to its next entry when the wheel turns over it. Here the
        // chosen browser must not change by accident while someone scrolls.
        QCOMPARE(h.browser_combo()->currentIndex(), browser);
    }

    void standardDialogButtonsAreGreek() {
        // The window has to exist before the boxes are created, because buttons take their text
        // when they are made.
        WindowHarness h;  // the window installs the texts
        QMessageBox box(QMessageBox::Question, QStringLiteral("Τίτλος"), QStringLiteral("Κείμενο"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel | QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("Ναι"));
        QCOMPARE(box.button(QMessageBox::No)->text(), QStringLiteral("Όχι"));
        QCOMPARE(box.button(QMessageBox::Cancel)->text(), QStringLiteral("Άκυρο"));
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("OK"));
        // A plain button box is checked as well as a message box, so the Greek texts have to apply
        // to standard buttons in general.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Άκυρο"));
    }
};

// As this class with Q_OBJECT is not in a header, its moc code is included right after it.
PELORA_QTEST_MAIN(MainWindowShellTest)
#include "main_window_shell_test.moc"
