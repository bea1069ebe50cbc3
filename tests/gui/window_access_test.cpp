// The window by keyboard, for screen readers and on small screens: the first
// focus, the tab order, the focus frame and the disabled look of the coloured
// buttons, Enter and Space on a focused button, the names of fields and lists,
// and rows that wrap at 800 pixels instead of scrolling sideways.
#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <cmath>

#include "app/paths.h"
#include "gui/choice_dialog.h"
#include "gui/colored_button.h"
#include "gui/keyboard_support.h"
#include "isolated_home.h"
#include "profile_fixtures.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;

namespace {

// The relative luminance and contrast ratio of the WCAG.
double luminance(const QColor& color) {
    // Scales a colour byte to 0..1 and undoes the sRGB gamma, with a straight line for the darkest
    // values. 10 becomes 0.0392 and takes the line (0.0030); 11 becomes 0.0431 and takes the power
    // curve; 255 gives exactly 1.
    const auto channel = [](double value) {
        value /= 255.0;
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) + 0.0722 * channel(color.blue());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. The result
    // runs from 1 for equal colours to 21 for white on black (1.05 / 0.05); the 0.05 also keeps
    // the divisor above zero.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The face of a button (just inside its frame, at the middle of its top) and the
// colour of its text (the pixel that differs most from the face).
struct ButtonColours {
    QColor face;
    QColor text;
};
// Works on a rendered picture of the widget, so it measures what was painted and not what a style
// sheet or palette asks for.
ButtonColours colours_of(QWidget* button) {
    const QImage image = button->grab().toImage();
    const double ratio = image.devicePixelRatio();
    // The image is in device pixels. Its width already is, but the 3 is in logical pixels and must
    // be scaled: at a ratio of 2 the sample lies on row 6.
    const QColor face = image.pixelColor(static_cast<int>(image.width() / 2), static_cast<int>(3 * ratio));
    QColor text = face;
    // 1.0 is the lowest possible contrast, so a picture of a single colour leaves the text equal
    // to the face, and the callers' check for 4.5 then fails. Blended pixels at the edges of
    // letters lose to the full text colour, which contrasts more.
    double best = 1.0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const double ratio_here = contrast(pixel, face);
            if (ratio_here > best) {
                best = ratio_here;
                text = pixel;
            }
        }
    }
    return {face, text};
}

// The object name comes first because the expected lists below are written with it. The button
// text and the class name only make an unnamed stop recognisable in a failure message.
QString describe(QWidget* widget) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    return QString::fromLatin1(widget->metaObject()->className());
}

// The controls that Tab visits, from the PDF field round to it again.
QStringList tab_cycle(PeloraHelperApp& window, QWidget* start) {
    QStringList visited;
    QWidget* current = start;
    // The limit ends the walk when the focus circles without coming back to the start, for
    // instance between two other widgets.
    for (int step = 0; step < 60; ++step) {
        visited << describe(current);
        // The key goes to the widget that has the focus at that moment, so the next stop is chosen
        // by the window itself and not by this loop.
        QTest::keyClick(current, Qt::Key_Tab);
        current = QApplication::focusWidget();
        // Stops before the start is listed a second time, and also when the focus is lost or moves
        // outside the window. The null check has to come first, as the later tests use the
        // pointer.
        if (current == nullptr || current == start || !window.isAncestorOf(current)) break;
    }
    return visited;
}

// Qt reports a focus widget only while one of the program's windows is active, so tests that read
// the focus or move it call this first.
void show_active(WindowHarness& h) {
    h.window->show();
    h.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
}

}  // namespace

// Tests of the real window, each on a harness of its own except the choice dialog test, which
// builds its dialogs directly. Waiting checks (QTRY_...) are used where focus or layout settles
// only after events have been processed.
class WindowAccessTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, when the local harness is
    // already destroyed. Without it the profile seeded for the tab order would still be there for
    // the test that expects the document buttons to be disabled.
    void cleanup() { remove_window_database(); }

    void typingGoesToThePdfFieldFirst() {
        WindowHarness h;
        show_active(h);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(h.pdf_field()));
        QCOMPARE(h.child<QScrollArea>("content_scroll_area")->focusPolicy(), Qt::NoFocus);
        // Typed into whatever holds the focus, not into the field by name, so the next check shows
        // that a user can start typing at once.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("/tmp/a.pdf"));
        QCOMPARE(h.pdf_field()->text(), QStringLiteral("/tmp/a.pdf"));
    }

    void tabFollowsTheVisualOrder() {
        // The profile must be in the database before the harness builds the window, so that the
        // list has an entry at index 1 to select.
        seed_profiles({make_profile({"Γραφείο", "office1", "Παπάς", "Νίκος", "123456789", "Αθήνα"})});
        WindowHarness h;
        show_active(h);
        // A selected profile with filling on enables the document and e-fee buttons.
        QComboBox* profiles = h.child<QComboBox>("profile_combo");
        profiles->setCurrentIndex(1);
        // Changing the index from code does not emit activated, which Qt keeps for a choice made
        // by the user, so the test sends it itself.
        Q_EMIT profiles->activated(1);
        // The walk starts from the PDF field and compares against it to know when it has come
        // round, so the focus must have arrived there first.
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(h.pdf_field()));

        const QStringList visited = tab_cycle(*h.window, h.pdf_field());
        const QStringList expected{"pdf_field",
                                   "choose_pdf_button",
                                   "pdf_folders_button",
                                   "browser_combo",
                                   "fill_credentials_check",
                                   "profile_search_field",
                                   "clear_profile_search_button",
                                   "profile_combo",
                                   "new_profile_button",
                                   "edit_profile_button",
                                   "delete_profile_button",
                                   "username_field",
                                   "password_field",
                                   "remember_credentials_check",
                                   "delete_all_profiles_button",
                                   "import_backup_button",
                                   "declaration_button",
                                   "authorization_button",
                                   "eparavolo_button",
                                   "document_help_button",
                                   "start_button"};
        // Every expected control is visited once, in this order (other stops may lie between).
        qsizetype at = -1;
        for (const QString& name : expected) {
            // A missing name gives -1, which is never above `at`, so one comparison catches both a
            // control that Tab skips and one in the wrong place. If pdf_field is found at 0,
            // choose_pdf_button has to be at 1 or later.
            const qsizetype found = visited.indexOf(name);
            QVERIFY2(found > at, qPrintable(name + QStringLiteral(" in ") + visited.join(QLatin1Char(' '))));
            at = found;
        }
        // Shift+Tab walks back the same way.
        h.child<QWidget>("document_help_button")->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        // The neighbour before document_help_button in the expected list. A new control placed
        // between the two changes this answer.
        QCOMPARE(describe(QApplication::focusWidget()), QStringLiteral("eparavolo_button"));
    }

    void mainButtonsHaveTheirOwnAltLetters() {
        WindowHarness h;
        QStringList letters;
        for (const char* name :
             {"choose_pdf_button", "pdf_folders_button", "declaration_button", "authorization_button",
              "eparavolo_button", "start_button", "close_browser_button"}) {
            // The Alt shortcut that Qt reads from the & in the button text; it is empty when the
            // text marks no letter.
            const QKeySequence mnemonic = QKeySequence::mnemonic(h.child<QPushButton>(name)->text());
            QVERIFY2(!mnemonic.isEmpty(), name);
            letters << mnemonic.toString();
        }
        // No letter is shared by two buttons of the window.
        for (QAbstractButton* button : h.window->findChildren<QAbstractButton*>()) {
            const QString mnemonic = QKeySequence::mnemonic(button->text()).toString();
            // A count of 2 means a shared letter, but 0 fails as well: a button with an Alt letter
            // that is not in the list above. Whoever gives another button a letter must add its
            // name there.
            if (!mnemonic.isEmpty()) QVERIFY2(letters.count(mnemonic) == 1, qPrintable(button->text()));
        }
        // A set drops duplicates, so seven letters must still be seven.
        QCOMPARE(QSet<QString>(letters.begin(), letters.end()).size(), letters.size());
    }

    void focusedColouredButtonShowsAFrameAndKeepsItsColours() {
        WindowHarness h;
        show_active(h);
        QPushButton* start = h.start_button();
        // The focus is moved away first, otherwise the plain picture could already contain the
        // frame and the comparison would find no difference.
        h.pdf_field()->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(!start->hasFocus());
        const QImage plain = start->grab().toImage();
        start->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(start->hasFocus());
        const QImage focused = start->grab().toImage();
        // Equal sizes also make the pixel comparisons below meaningful, since the same coordinates
        // then mean the same spot in both pictures.
        QCOMPARE(focused.size(), plain.size());  // the frame does not change the size

        // The face keeps its colour ...
        const QPoint middle(plain.width() / 2, 3);
        QCOMPARE(focused.pixelColor(middle), plain.pixelColor(middle));
        QCOMPARE(plain.pixelColor(middle), QColor(QStringLiteral("#047857")));
        // ... and a frame is drawn along its edge.
        int changed = 0;
        for (int x = 0; x < plain.width(); ++x) changed += focused.pixel(x, 0) != plain.pixel(x, 0) ? 1 : 0;
        // More than a quarter of the top row must differ, so a few stray pixels do not pass for a
        // frame: a picture 200 pixels wide needs at least 51.
        QVERIFY2(changed > plain.width() / 4, qPrintable(QString::number(changed)));
    }

    void disabledColouredButtonsLookDisabledAndStayReadable() {
        WindowHarness h;  // no profile: the document and e-fee buttons are disabled
        h.window->resize(1100, 680);
        h.window->show();
        // Being exposed is enough here, as the test looks only at painting and needs no focus.
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        for (const char* name : {"declaration_button", "authorization_button", "eparavolo_button"}) {
            auto* button = h.child<QPushButton>(name);
            QVERIFY2(!button->isEnabled(), name);
            const ButtonColours colours = colours_of(button);
            QCOMPARE(colours.face, QColor(QString::fromLatin1(DISABLED_BUTTON_FACE)));
            // 4.5 is the WCAG minimum (level AA) for text of normal size.
            QVERIFY2(
                contrast(colours.text, colours.face) >= 4.5,
                qPrintable(QStringLiteral("%1: %2").arg(name).arg(contrast(colours.text, colours.face))));
        }
        // The enabled certification button keeps its colours.
        const ButtonColours start = colours_of(h.start_button());
        QCOMPARE(start.face, QColor(QStringLiteral("#047857")));
        QVERIFY(contrast(start.text, start.face) >= 4.5);
    }

    void enterAndSpacePressTheFocusedButton() {
        WindowHarness h;
        show_active(h);
        // Enter on the certification button starts (here: refuses the empty PDF field).
        h.start_button()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(h.start_button()->hasFocus());
        QTest::keyClick(h.start_button(), Qt::Key_Return);
        // The exact count matters: a key handled twice would show two dialogs for one press.
        QCOMPARE(h.dialogs->shown.size(), std::size_t(1));
        QCOMPARE(h.dialogs->shown.back().title, QStringLiteral("Μη έγκυρο αρχείο"));
        // Enter on the number pad is a different key code from Return and arrives with the keypad
        // modifier, so it is tested separately.
        QTest::keyClick(h.start_button(), Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(h.dialogs->shown.size(), std::size_t(2));
        QTest::keyClick(h.start_button(), Qt::Key_Space);
        QCOMPARE(h.dialogs->shown.size(), std::size_t(3));

        // A themed button too; a disabled one does nothing.
        auto* choose = h.child<QPushButton>("choose_pdf_button");
        choose->setFocus(Qt::TabFocusReason);
        QTest::keyClick(choose, Qt::Key_Return);
        QCOMPARE(h.dialogs->shown.back().kind, QStringLiteral("open_file"));
        // Taken just before the press, so the check does not depend on how many dialogs the
        // earlier steps showed.
        const std::size_t before = h.dialogs->shown.size();
        h.start_button()->setEnabled(false);
        QTest::keyClick(h.start_button(), Qt::Key_Return);
        QCOMPARE(h.dialogs->shown.size(), before);
    }

    void enterPressesTheFocusedButtonOfTheChoiceDialog() {
        // Declared before the dialogs, so it is destroyed after them and is in place for every key
        // press of this test.
        ButtonKeys keys(nullptr);  // the window installs these for the whole program
        const std::vector<PromptOption> options{{"Θεωρία", "theory"}, {"Πρακτική", "practice"}};
        const auto open = [](ChoiceDialog& dialog) {
            dialog.show();
            dialog.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&dialog));
        };
        ChoiceDialog cancelled(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), options);
        open(cancelled);
        cancelled.cancel_button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(cancelled.cancel_button(), Qt::Key_Return);
        QVERIFY(!cancelled.isVisible());
        QVERIFY(!cancelled.answer());

        ChoiceDialog chosen(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), options);
        open(chosen);
        chosen.choose_button()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(chosen.choose_button(), Qt::Key_Return);
        QVERIFY(!chosen.isVisible());
        // The test selects nothing itself, so this also fixes the preselected entry: the first
        // option. The answer is the option's value, not the Greek caption.
        QCOMPARE(chosen.answer(), std::optional<std::string>("theory"));

        // Return in the search field still accepts nothing.
        ChoiceDialog searching(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), options);
        open(searching);
        QTest::keyClick(searching.search_field(), Qt::Key_Return);
        QVERIFY(searching.isVisible());
        QVERIFY(!searching.answer());
    }

    // Qt Test pairs this with the function of the same name without _data and runs that once per
    // row. The column names and types must match the QFETCH lines there.
    void fieldsAndListsCarryTheNameOfTheirCaption_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("name");
        QTest::newRow("PDF") << "pdf_field"
                             << "Αρχείο PDF";
        QTest::newRow("browser") << "browser_combo"
                                 << "Browser";
        QTest::newRow("search") << "profile_search_field"
                                << "Αναζήτηση προφίλ";
        QTest::newRow("profile") << "profile_combo"
                                 << "Προφίλ Taxisnet";
        QTest::newRow("user") << "username_field"
                              << "Χρήστης";
        QTest::newRow("password") << "password_field"
                                  << "Κωδικός";
        QTest::newRow("log") << "log"
                             << "Αρχείο καταγραφής";
    }
    void fieldsAndListsCarryTheNameOfTheirCaption() {
        QFETCH(QString, field);
        QFETCH(QString, name);
        WindowHarness h;
        QWidget* widget = h.window->findChild<QWidget*>(field);
        QVERIFY(widget != nullptr);
        QCOMPARE(widget->accessibleName(), name);
        // What a screen reader is told. On Linux a drop-down list reports its current
        // entry as its name and its caption through the "labelled by" relation;
        // Windows reads the accessible name.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
        QVERIFY(accessible != nullptr);
        // Drop-down lists are left out because of the Linux behaviour above; the relation checked
        // further down covers them.
        if (qobject_cast<QComboBox*>(widget) == nullptr) QCOMPARE(accessible->text(QAccessible::Name), name);
        if (field == QStringLiteral("log")) return;  // the log has no caption
        QLabel* caption = nullptr;
        // The caption is found through its buddy, the link that Qt also uses for the "labelled by"
        // relation. A label that merely stands beside the field does not count.
        for (QLabel* label : h.window->findChildren<QLabel*>()) {
            if (label->buddy() == widget) caption = label;
        }
        QVERIFY(caption != nullptr);
        QCOMPARE(caption->text(), name);
        bool labelled = false;
        // One matching relation is enough; the loop keeps an earlier hit when later entries are
        // other objects.
        for (const auto& [other, relation] : accessible->relations(QAccessible::Label))
            labelled = labelled || other->object() == caption;
        QVERIFY(labelled);
    }

    void at800PixelsTheRowsWrapInsteadOfScrollingSideways() {
        WindowHarness h;
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // The window comes up maximized, and that state may arrive late. Resizing before it has
        // settled could be undone by it, so the test waits, goes back to normal and only then sets
        // the size.
        QTRY_VERIFY(h.window->isMaximized());
        h.window->showNormal();
        h.window->resize(800, 600);
        auto* area = h.child<QScrollArea>("content_scroll_area");
        // Shows that the new size has reached the layout: with a scroll bar of 14 pixels the
        // viewport must be 786 wide. The measurements below rely on it.
        QTRY_COMPARE(area->viewport()->width(), 800 - area->verticalScrollBar()->width());
        // A maximum of 0 means that there is nothing to scroll to sideways.
        QTRY_COMPARE(area->horizontalScrollBar()->maximum(), 0);
        QVERIFY(area->verticalScrollBar()->maximum() > 0);  // taller than the window: scrolls down

        // Every control lies inside the visible width, none overlaps another of its row.
        const int visible = area->viewport()->width();
        for (const char* name : {"choose_pdf_button", "pdf_folders_button", "import_backup_button",
                                 "export_backup_button", "delete_all_profiles_button", "document_help_button",
                                 "new_pdf_note", "eparavolo_button", "security_note", "start_button"}) {
            auto* widget = h.child<QWidget>(name);
            QVERIFY2(widget != nullptr, name);
            // Mapped to the scrolled content, so the position does not depend on the vertical
            // scrolling or on the widget's own parent.
            const QRect box(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
            // QRect::right() is left + width - 1, the last column inside. With 786 visible, a
            // control at 700 may be 86 wide (ends at 785) but not 87.
            QVERIFY2(box.right() < visible,
                     qPrintable(QStringLiteral("%1 ends at %2").arg(name).arg(box.right())));
        }
        const auto box_of = [&](const char* name) {
            auto* widget = h.child<QWidget>(name);
            return QRect(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        };
        QVERIFY(!box_of("new_pdf_note").intersects(box_of("document_help_button")));
        QVERIFY(!box_of("new_pdf_note").intersects(box_of("eparavolo_button")));
        QVERIFY(!box_of("import_backup_button").intersects(box_of("export_backup_button")));
        // The wrapped note shows its whole text.
        auto* note = h.child<QLabel>("new_pdf_note");
        // heightForWidth is the height the wrapped text needs at the label's present width; a
        // smaller label would cut off its last lines.
        QVERIFY(note->height() >= note->heightForWidth(note->width()));

        // A wide window keeps every row on one line.
        h.window->resize(1280, 700);
        // Two controls share a line when the later one starts above the bottom of the earlier one.
        // With the delete button from 300 to 329, an import button at 300 passes and one wrapped
        // to 336 fails. The wait lets the layout follow the resize, so the next line can check at
        // once.
        QTRY_VERIFY(box_of("import_backup_button").top() < box_of("delete_all_profiles_button").bottom());
        QVERIFY(box_of("document_help_button").top() < box_of("declaration_button").bottom());
    }
};

PELORA_QTEST_MAIN(WindowAccessTest)
#include "window_access_test.moc"
