// The product's dialogs as the user sees them: Greek buttons, and the answers
// they give back.
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "gui/choice_dialog.h"
#include "gui/qt_dialog_service.h"
#include "qtest_isolated_main.h"

using namespace pelora;

namespace {

// Runs `act` on the modal dialog once it is open.
void when_open(std::function<void(QWidget*)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        QTRY_VERIFY(QApplication::activeModalWidget() != nullptr);
        act(QApplication::activeModalWidget());
    });
}

QSet<QString> button_texts(QWidget* dialog) {
    QSet<QString> texts;
    for (auto* button : dialog->findChildren<QPushButton*>()) texts << button->text();
    return texts;
}

QPushButton* button_with(QWidget* dialog, const QString& text) {
    for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->text() == text) return button;
    }
    return nullptr;
}

}  // namespace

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
        QVERIFY(dialogs.ask_yes_no(nullptr, QStringLiteral("Ερώτηση"), QStringLiteral("Συνέχεια;")));
        QCOMPARE(seen, (QSet<QString>{QStringLiteral("Ναι"), QStringLiteral("Όχι")}));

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
            field->setText(QStringLiteral(" κωδικός "));
            button_with(dialog, QStringLiteral("OK"))->click();
        });
        QCOMPARE(dialogs.ask_text(nullptr, QStringLiteral("Κωδικός"), QStringLiteral("Γράψτε:"), QStringLiteral("αρχή"), true),
                 std::optional<QString>(QStringLiteral(" κωδικός ")));
        QCOMPARE(echo, QLineEdit::Password);

        when_open([&](QWidget* dialog) { button_with(dialog, QStringLiteral("Άκυρο"))->click(); });
        QCOMPARE(dialogs.ask_text(nullptr, QStringLiteral("Όνομα"), QStringLiteral("Γράψτε:"), QString(), false),
                 std::optional<QString>());
    }

    void choiceQuestionUsesTheSearchableList() {
        QtDialogService dialogs;
        when_open([&](QWidget* dialog) {
            auto* choice = qobject_cast<ChoiceDialog*>(dialog);
            QVERIFY(choice != nullptr);
            choice->search_field()->setText(QStringLiteral("πρακ"));
            QTest::keyClick(choice->option_list(), Qt::Key_Return);
        });
        QCOMPARE(dialogs.ask_choice(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"),
                                    {{"Θεωρία", "theory"}, {"Πρακτική", "practice"}}),
                 std::optional<std::string>("practice"));
    }
};

PELORA_QTEST_MAIN(QtDialogServiceTest)
#include "qt_dialog_service_test.moc"
