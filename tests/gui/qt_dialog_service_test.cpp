// The product's dialogs as the user sees them: Greek buttons, and the answers
// they give back.
#include "gui/qt_dialog_service.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "gui/choice_dialog.h"
#include "qtest_isolated_main.h"

using namespace pelora;

namespace {

// Runs `act` on the modal dialog once it is open.
void when_open(std::function<void(QWidget*)> act) {
    // The ask calls block in the dialog's own event loop, so the action must be queued before the
    // call that opens the dialog. The zero timer fires inside that loop, while the test is still
    // waiting for its answer. That is also why callers may capture their locals by reference,
    // whereas `act` itself is moved into the timer and outlives this function.
    QTimer::singleShot(0, [act = std::move(act)] {
        // The timer can fire before the dialog has become the active modal widget, so this polls
        // while events keep running.
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        act(QApplication::activeModalWidget());
    });
}

// A set ignores button order, which differs between platform styles, yet comparing it still
// exposes a missing or an extra button.
QSet<QString> button_texts(QWidget* dialog) {
    QSet<QString> texts;
    for (auto* button : dialog->findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

// The match is on the exact text, accents and case included; null means that no button carries it.
QPushButton* button_with(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

}  // namespace

// QTest::qExec runs each private slot as one test. Every slot builds its own service, so no dialog
// state passes between them.
class QtDialogServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void questionsHaveGreekButtons() {
        QtDialogService dialogs;
        QSet<QString> seen;
        when_open([&](QWidget* box) {
            seen = button_texts(box);
            button_with(box, QStringLiteral("Ναι"))->click();
        });
        // This returns only after the queued click has closed the box, so `seen` is already filled
        // when the next line compares it.
        QVERIFY(dialogs.ask_yes_no(nullptr, QStringLiteral("Ερώτηση"), QStringLiteral("Συνέχεια;")));
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("Ναι"), QStringLiteral("Όχι")}));

        // `seen` is assigned afresh, not added to, so the buttons of the previous box cannot
        // satisfy the next comparison.
        when_open([&](QWidget* box) {
            seen = button_texts(box);
            button_with(box, QStringLiteral("Άκυρο"))->click();
        });
        QCOMPARE(dialogs.ask_yes_no_cancel(nullptr, QStringLiteral("Τρόπος"), QStringLiteral("Πώς;")), YesNoCancel::cancel);
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("Άκυρο"), QStringLiteral("Ναι"), QStringLiteral("Όχι")}));

        when_open([&](QWidget* box) {
            seen = button_texts(box);
            button_with(box, QStringLiteral("OK"))->click();
        });
        dialogs.error(nullptr, QStringLiteral("Σφάλμα"), QStringLiteral("Κάτι πήγε στραβά."));
        QCOMPARE(seen, QSet<QString>{QStringLiteral("OK")});
    }

    void textQuestionAnswersTheTextAsTypedOrNothing() {
        QtDialogService dialogs;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        when_open([&](QWidget* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            echo = field->echoMode();
            QCOMPARE(field->text(), QStringLiteral("αρχή"));
            // The spaces at both ends must come back untouched: a password may contain them, so
            // trimming would change the answer.
            field->setText(QStringLiteral(" κωδικός "));
            button_with(dialog, QStringLiteral("OK"))->click();
        });
        // The final `true` asks for hidden input, which the echo mode captured in the dialog
        // confirms below.
        QCOMPARE(dialogs.ask_text(nullptr, QStringLiteral("Κωδικός"), QStringLiteral("Γράψτε:"), QStringLiteral("αρχή"), true),
                 std::optional<QString>(QStringLiteral(" κωδικός ")));
        QCOMPARE(echo, QLineEdit::Password);

        // Cancelling must give an empty optional, which differs from an optional holding an empty
        // string, the answer to OK on a blank field.
        when_open([&](QWidget* dialog) { button_with(dialog, QStringLiteral("Άκυρο"))->click(); });
        QCOMPARE(dialogs.ask_text(nullptr, QStringLiteral("Όνομα"), QStringLiteral("Γράψτε:"), QString(), false),
                 std::optional<QString>());
    }

    void longTextQuestionWrapsWithinASmallScreen() {
        // The surname confirmation of a run, the longest text question.
        const QString message = QStringLiteral(
            "Επιβεβαιώστε ή διορθώστε το επώνυμο (με τοπικό ελληνικό OCR). Αν η δήλωση είναι χειρόγραφη και "
            "δεν "
            "αναγνωρίστηκε, πληκτρολογήστε το επώνυμο χειροκίνητα:");
        QtDialogService dialogs;
        QRect dialog_box;
        QRect ok_box;
        QRect message_box;
        QString accessible_name;
        int line_height = 0;
        when_open([&](QWidget* dialog) {
            // Geometry is settled by the layout when the dialog is shown, so sizes are read only
            // once it is visible.
            QTRY_VERIFY(dialog->isVisible());
            dialog_box = dialog->frameGeometry();
            QPushButton* ok = button_with(dialog, QStringLiteral("OK"));
            // A widget's own position is relative to its direct parent, so the corner is mapped to
            // the dialog for the containment check below.
            ok_box = QRect(ok->mapTo(dialog, QPoint(0, 0)), ok->size());
            auto* label = dialog->findChild<QLabel*>();
            message_box = label->geometry();
            line_height = label->fontMetrics().lineSpacing();
            QVERIFY(label->wordWrap());
            // Equal text shows that the wrapping comes from the label and not from line breaks
            // inserted into the message.
            QCOMPARE(label->text(), message);
            auto* field = dialog->findChild<QLineEdit*>();
            accessible_name = field->accessibleName();
            field->setText(QStringLiteral("ΠΑΠΑΔΟΠΟΥΛΟΣ"));
            ok->click();
        });
        QCOMPARE(dialogs.ask_text(nullptr, QStringLiteral("Επιβεβαίωση επωνύμου"), message,
                                  QStringLiteral("ΠΑΠΑ"), false),
                 std::optional<QString>(QStringLiteral("ΠΑΠΑΔΟΠΟΥΛΟΣ")));
        QVERIFY2(dialog_box.width() <= 800, qPrintable(QString::number(dialog_box.width())));
        // With a line spacing of 20, for example, the label must be at least 40 high here, and the
        // short question below must stay under 40.
        QVERIFY(message_box.height() >= 2 * line_height);  // wrapped over several lines, all shown
        QVERIFY(QRect(QPoint(0, 0), dialog_box.size()).contains(ok_box));
        // The field takes the whole question as its accessible name, so a screen reader can
        // announce what is being asked.
        QCOMPARE(accessible_name, message);

        // A short question keeps a single line.
        when_open([&](QWidget* dialog) {
            auto* label = dialog->findChild<QLabel*>();
            line_height = label->fontMetrics().lineSpacing();
            message_box = label->geometry();
            button_with(dialog, QStringLiteral("Άκυρο"))->click();
        });
        QCOMPARE(
            dialogs.ask_text(nullptr, QStringLiteral("Όνομα"), QStringLiteral("Γράψτε:"), QString(), false),
            std::optional<QString>());
        QVERIFY(message_box.height() < 2 * line_height);
    }

    void choiceQuestionUsesTheSearchableList() {
        QtDialogService dialogs;
        when_open([&](QWidget* dialog) {
            auto* choice = qobject_cast<ChoiceDialog*>(dialog);
            QVERIFY(choice != nullptr);
            // The lower-case fragment has to find "Πρακτική", the second option, so merely
            // accepting the first entry would fail the test.
            choice->search_field()->setText(QStringLiteral("πρακ"));
            QTest::keyClick(choice->option_list(), Qt::Key_Return);
        });
        // The answer is the option's identifier, "practice", and not the Greek label the user
        // sees.
        QCOMPARE(dialogs.ask_choice(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"),
                                    {{"Θεωρία", "theory"}, {"Πρακτική", "practice"}}),
                 std::optional<std::string>("practice"));
    }
};

// The macro supplies `main` and isolates the home folder before QApplication is constructed.
PELORA_QTEST_MAIN(QtDialogServiceTest)
#include "qt_dialog_service_test.moc"
