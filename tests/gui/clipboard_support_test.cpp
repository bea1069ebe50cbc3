// The editing menu and shortcuts: enablement on the kinds of widget, "select all",
// the shortcuts in either letter case, list boxes, and widgets of later dialogs.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QtTest>

#include "gui/clipboard_support.h"
#include "gui/pelora_helper_app.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;

namespace {

// Checks cut, copy, paste and select all by sending events to real widgets and looking at what the
// menu enables, what the widgets hold and what lands on the clipboard. Each test first builds a
// window harness, which installs the support. right_click condenses the enabled states of the menu
// into a MenuState that is compared as a whole. The clipboard belongs to the application and
// outlives a single test, so tests set or clear it where earlier content would matter.
struct MenuState {
    bool cut, copy, paste, select_all;
    bool operator==(const MenuState&) const = default;
};

// Right-clicks `widget` (the viewport of a text area receives the click) and reads the menu.
MenuState right_click(PeloraHelperApp& window, QWidget* widget) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), widget->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(widget, &event);
    QMenu* menu = window.clipboard_support()->_clipboard_menu();
    const auto actions = menu->actions();
    // Index 3 is the separator, hence the step from 2 to 4.
    MenuState state{actions[0]->isEnabled(), actions[1]->isEnabled(), actions[2]->isEnabled(), actions[4]->isEnabled()};
    menu->hide();
    return state;
}

}  // namespace

class ClipboardSupportTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menuHasTheGreekEntriesInOrder() {
        WindowHarness h;
        QStringList texts;
        // The separator appears as an action with empty text, so the fourth expected entry is an
        // empty string. The positions fixed here are the ones right_click and the select-all test
        // index into.
        for (QAction* action : h.window->clipboard_support()->_clipboard_menu()->actions()) texts << action->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("Αποκοπή"), QStringLiteral("Αντιγραφή"), QStringLiteral("Επικόλληση"),
                                     QString(), QStringLiteral("Επιλογή όλων")}));
    }

    void enablementFollowsSelectionStateAndClipboard() {
        WindowHarness h;
        h.window->show();
        QApplication::setActiveWindow(h.window.get());
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        QApplication::clipboard()->setText(QStringLiteral("κείμενο"));

        // The read-only log with selected text: only copy and select all.
        auto* log = h.child<QPlainTextEdit>("log");
        h.window->_append_log(QStringLiteral("πρώτη γραμμή"));
        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        // Paste is off although the clipboard holds text, because the log is read-only.
        QCOMPARE(right_click(*h.window, log->viewport()), (MenuState{false, true, false, true}));
        // The event went to the viewport; the target has to be the text area that owns it.
        QCOMPARE(h.window->clipboard_support()->_clipboard_target(), log);

        // The read-only browser list: neither cut nor paste.
        QCOMPARE(right_click(*h.window, h.browser_combo()), (MenuState{false, false, false, true}));

        // An editable field: paste only while the clipboard holds text; cut and copy with a selection.
        QLineEdit* field = h.pdf_field();
        // Nothing is selected yet, so cut and copy are off; the text put on the clipboard at the
        // start turns paste on.
        QCOMPARE(right_click(*h.window, field), (MenuState{false, false, true, true}));
        QCOMPARE(QApplication::focusWidget(), field);
        field->setText(QStringLiteral("C:/έγγραφα/a.pdf"));
        field->selectAll();
        QApplication::clipboard()->clear();
        QCOMPARE(right_click(*h.window, field), (MenuState{true, true, false, true}));
        QCOMPARE(right_click(*h.window, h.child<QLineEdit>("username_field")), (MenuState{false, false, false, true}));
    }

    void passwordFieldNeitherCopiesNorCuts() {
        WindowHarness h;
        h.window->show();
        QApplication::setActiveWindow(h.window.get());
        QVERIFY(QTest::qWaitForWindowActive(h.window.get()));
        // A known text, so that a copied password would show as a change of the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("πρόχειρο"));
        auto* password = h.child<QLineEdit>("password_field");
        password->setText(QStringLiteral("Secret-1"));
        password->selectAll();
        // As Qt's own menu for a password: no cut, no copy; paste and select all stay.
        QCOMPARE(right_click(*h.window, password), (MenuState{false, false, true, true}));
        // The shortcuts neither copy the password nor delete it.
        password->setFocus();
        password->selectAll();
        QTest::keyClick(password, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(password, Qt::Key_X, Qt::ControlModifier);
        QTest::keyClick(password, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(password->text(), QStringLiteral("Secret-1"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("πρόχειρο"));
        // Paste still works there.
        QTest::keyClick(password, Qt::Key_V, Qt::ControlModifier);
        // The password was still selected, so the paste replaces Secret-1 instead of being
        // inserted beside it.
        QCOMPARE(password->text(), QStringLiteral("πρόχειρο"));
    }

    void selectAllInTextAreaAndField() {
        WindowHarness h;
        h.window->show();
        auto* log = h.child<QPlainTextEdit>("log");
        h.window->_append_log(QStringLiteral("ένα"));
        h.window->_append_log(QStringLiteral("δύο"));
        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        // selectedText() separates paragraphs with U+2029 instead of a newline, and the log puts a
        // bullet before each entry.
        QCOMPARE(log->textCursor().selectedText(), QStringLiteral("• ένα\u2029• δύο"));
        // The moving end of the selection is at the start of the log and its anchor at the end; in
        // the field below it is the other way round.
        QCOMPARE(log->textCursor().position(), 0);

        // From the menu, in a field: all selected, the cursor at the end.
        QLineEdit* field = h.child<QLineEdit>("username_field");
        field->setText(QStringLiteral("χρήστης"));
        field->setCursorPosition(2);
        right_click(*h.window, field);
        // right_click has already hidden the menu, but the field must remain its target for the
        // triggered action to reach it.
        h.window->clipboard_support()->_clipboard_menu()->actions()[4]->trigger();
        QCOMPARE(field->selectedText(), QStringLiteral("χρήστης"));
        // χρήστης has seven letters, so 7 is the position after the last one; the cursor began at
        // 2.
        QCOMPARE(field->cursorPosition(), 7);
    }

    void shortcutsInEitherCaseAndWithInsert() {
        WindowHarness h;
        h.window->show();
        QLineEdit* field = h.pdf_field();
        field->setText(QStringLiteral("αρχείο.pdf"));
        field->selectAll();
        QApplication::clipboard()->clear();
        // Shift makes this the capital letter, which must copy just as the small one does.
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("αρχείο.pdf"));

        QApplication::clipboard()->clear();
        QTest::keyClick(field, Qt::Key_Insert, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("αρχείο.pdf"));

        // Copying left the text selected, so cut takes all of it and Shift+Insert then brings it
        // back into an empty field.
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QTest::keyClick(field, Qt::Key_Insert, Qt::ShiftModifier);
        QCOMPARE(field->text(), QStringLiteral("αρχείο.pdf"));

        // Cut does nothing in the read-only log.
        auto* log = h.child<QPlainTextEdit>("log");
        h.window->_append_log(QStringLiteral("γραμμή"));
        QTest::keyClick(log, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(log, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(log->toPlainText(), QStringLiteral("• γραμμή"));
        // Cut must not act as a copy either: the clipboard keeps the file name although the log
        // line was selected.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("αρχείο.pdf"));
    }

    void listBoxCopiesSelectedLinesAndIgnoresPaste() {
        WindowHarness h;  // installs the support
        QListWidget list;
        list.setSelectionMode(QAbstractItemView::MultiSelection);
        list.addItems({QStringLiteral("Α"), QStringLiteral("Β"), QStringLiteral("Γ")});
        list.show();
        // Selected from the bottom up; the copied text must follow the row order, Α before Γ, and
        // not the order of selection.
        list.item(2)->setSelected(true);
        list.item(0)->setSelected(true);
        QApplication::clipboard()->clear();
        QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Α\nΓ"));
        // The clipboard holds two lines at this point, so an unchanged count of 3 shows that paste
        // adds none.
        QTest::keyClick(&list, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(list.count(), 3);
        QCOMPARE(right_click(*h.window, list.viewport()), (MenuState{false, true, false, true}));
    }

    void shortcutsWorkInDialogsOpenedLater() {
        WindowHarness h;
        // This dialog has no parent and is created after the support was installed, so the
        // shortcuts must also reach widgets that did not exist at that moment.
        QDialog dialog;
        auto* field = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(field);
        dialog.show();
        field->setText(QStringLiteral("Παπαδόπουλος"));
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(field->text(), QString());
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Παπαδόπουλος"));
    }
};

PELORA_QTEST_MAIN(ClipboardSupportTest)
#include "clipboard_support_test.moc"
