// The searchable choice list: filtering and ranking, and how it is accepted.
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include "gui/choice_dialog.h"
#include "qtest_isolated_main.h"

using namespace pelora;

// Checks the ranking function by itself and then the choice dialog. The ranking tests are data
// driven: the indices a search yields are compared with expected ones, and the metatype
// declaration lets a vector of indices travel as a data column. Each dialog test builds its own
// dialogs, drives them with text, keys or clicks sent straight to their widgets, and reads back
// the list or the answer, which is the option's key and not its label.
Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

// The ranking rows expect these indices, and the dialog tests rely on positions too, so inserting
// or reordering options breaks them. Options 1 and 2 differ only in accents and case, which makes
// them a tie after folding.
const std::vector<PromptOption> OPTIONS = {
    {"Υπουργείο Μεταφορών", "transport"},     // 0
    {"Άδεια οδήγησης", "licence"},            // 1
    {"ΑΔΕΙΑ ΟΔΗΓΗΣΗΣ", "licence-caps"},       // 2
    {"Ανανέωση άδειας", "renewal"},           // 3
    {"Βεβαίωση", "certificate"},              // 4
};

QStringList shown_labels(const ChoiceDialog& dialog) {
    QStringList labels;
    for (int row = 0; row < dialog.option_list()->count(); ++row) labels << dialog.option_list()->item(row)->text();
    return labels;
}

}  // namespace

class ChoiceDialogTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test pairs this with ranking() by the _data suffix and runs that once per row; the column
    // names must match those in QFETCH.
    void ranking_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::vector<std::size_t>>("expected");
        QTest::newRow("empty shows all in given order") << QString() << std::vector<std::size_t>{0, 1, 2, 3, 4};
        QTest::newRow("blanks show all") << QStringLiteral("   ") << std::vector<std::size_t>{0, 1, 2, 3, 4};
        // "Ανανέωση άδειας" contains ΑΔΕΙΑ and sorts before "ΑΔΕΙΑ ΟΔΗΓΗΣΗΣ", yet the
        // labels that begin with it come first; equal folded labels keep their order.
        QTest::newRow("begins before contains") << QStringLiteral("αδεια") << std::vector<std::size_t>{1, 2, 3};
        // The search also has two spaces where the labels have one, and a final ς that must meet
        // the capital Σ of option 2.
        QTest::newRow("accents and case fold alike") << QStringLiteral("ΆΔΕΙΑ  οδηγησης") << std::vector<std::size_t>{1, 2};
        QTest::newRow("inside only") << QStringLiteral("ωση") << std::vector<std::size_t>{3, 4};
        QTest::newRow("no match") << QStringLiteral("xyz") << std::vector<std::size_t>{};
    }

    void ranking() {
        QFETCH(QString, search);
        QFETCH(std::vector<std::size_t>, expected);
        QCOMPARE(rank_choice_options(OPTIONS, search.toStdString()), expected);
    }

    void typingFiltersAndSelectsTheFirstShown() {
        ChoiceDialog dialog(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), OPTIONS);
        QCOMPARE(dialog.option_list()->count(), 5);
        QCOMPARE(dialog.option_list()->currentRow(), 0);
        dialog.search_field()->setText(QStringLiteral("ωση"));
        QCOMPARE(shown_labels(dialog), (QStringList{QStringLiteral("Ανανέωση άδειας"), QStringLiteral("Βεβαίωση")}));
        // Option 0, selected at the start, no longer matches, so the selection has to pass to
        // option 3, now in row 0.
        QVERIFY(dialog.option_list()->item(0)->isSelected());
        QVERIFY(dialog.minimumWidth() >= 720 && dialog.minimumHeight() >= 430);
    }

    void returnAcceptsOnlyInTheList() {
        ChoiceDialog dialog(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), OPTIONS);
        dialog.show();
        dialog.search_field()->setText(QStringLiteral("βεβ"));
        // Only Βεβαίωση matches, yet Return in the search field must leave the dialog open and the
        // answer empty.
        QTest::keyClick(dialog.search_field(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.answer());
        QTest::keyClick(dialog.option_list(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.answer(), std::optional<std::string>("certificate"));
    }

    void doubleClickAndChooseButtonAccept() {
        ChoiceDialog dialog(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), OPTIONS);
        dialog.show();
        QListWidget* list = dialog.option_list();
        // visualItemRect gives viewport coordinates, so the clicks below go to the viewport and
        // not to the list itself.
        const QRect third = list->visualItemRect(list->item(2));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(dialog.answer(), std::optional<std::string>("licence-caps"));

        ChoiceDialog second(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), OPTIONS);
        second.show();
        second.option_list()->setCurrentRow(3);
        QTest::mouseClick(second.choose_button(), Qt::LeftButton);
        QCOMPARE(second.answer(), std::optional<std::string>("renewal"));
    }

    void longLabelsKeepTheirEndAndShowWholeAsTooltip() {
        const std::string long_label =
            "ΠΑΠΑΔΟΠΟΥΛΟΣ ΝΙΚΟΛΑΟΣ ΤΟΥ ΓΕΩΡΓΙΟΥ — Κατηγορία Β — Σχολή Οδηγών Κεντρικής Μακεδονίας — "
            "Α.Φ.Μ. 123456789";
        ChoiceDialog dialog(nullptr, QStringLiteral("Υποψήφιος"), QStringLiteral("Ποιος;"),
                            {{long_label, "first"}, {"ΠΑΠΑΔΟΠΟΥΛΟΣ ΝΙΚΟΛΑΟΣ — Α.Φ.Μ. 987654321", "second"}});
        dialog.show();
        QListWidget* list = dialog.option_list();
        QCOMPARE(list->item(0)->toolTip(), QString::fromStdString(long_label));
        QCOMPARE(list->item(1)->toolTip(), list->item(1)->text());
        // Cut in the middle, so the tax number at the end stays in sight.
        QCOMPARE(list->textElideMode(), Qt::ElideMiddle);
        // Proves that the label really is too wide for the list; with one that fits, elision would
        // never come into play.
        QVERIFY(list->fontMetrics().horizontalAdvance(list->item(0)->text()) > list->viewport()->width());
        // Filtering builds new items with their tooltips.
        dialog.search_field()->setText(QStringLiteral("123456789"));
        // The other label ends in 987654321, which does not contain the search text, so one row
        // remains.
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->toolTip(), QString::fromStdString(long_label));
    }

    void downInTheSearchFieldMovesIntoTheList() {
        ChoiceDialog dialog(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), OPTIONS);
        dialog.show();
        dialog.activateWindow();
        // The hasFocus() check further down needs an active window, hence this wait.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.search_field()->setFocus();
        dialog.search_field()->setText(QStringLiteral("αδεια"));
        QTest::keyClick(dialog.search_field(), Qt::Key_Down);
        QVERIFY(dialog.option_list()->hasFocus());
        // The first Down only moves the focus; the current row stays 0. The search shows options
        // 1, 2 and 3, so the second Down reaches row 1, which is option 2, and Return yields
        // licence-caps.
        QCOMPARE(dialog.option_list()->currentRow(), 0);
        // From there the list's own keys: down to the next entry, Return accepts it.
        QTest::keyClick(dialog.option_list(), Qt::Key_Down);
        QTest::keyClick(dialog.option_list(), Qt::Key_Return);
        QCOMPARE(dialog.answer(), std::optional<std::string>("licence-caps"));
    }

    void withoutOptionsOnlyCancelAnswers() {
        ChoiceDialog dialog(nullptr, QStringLiteral("Είδος"), QStringLiteral("Ποιο;"), {});
        dialog.show();
        // An empty list has no row to accept, so this click must neither close the dialog nor give
        // an answer.
        QTest::mouseClick(dialog.choose_button(), Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QTest::mouseClick(dialog.cancel_button(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.answer());
    }
};

PELORA_QTEST_MAIN(ChoiceDialogTest)
#include "choice_dialog_test.moc"
