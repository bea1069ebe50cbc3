// The document flow on the real window with a real profile database: the
// issuer's details check and the editor, the two dialogs and their checks, the
// PDF written into the generated-documents folder and read back with QtPdf, the
// certification offered at once, and the help window.
#include "gui/document_actions.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QtTest>
#include <atomic>

#include "app/paths.h"
#include "gui/authorization_dialog.h"
#include "gui/declaration_dialog.h"
#include "gui/document_help_window.h"
#include "gui/profile_panel.h"
#include "pdf_read_back.h"
#include "profile_fixtures.h"
#include "qtest_isolated_main.h"
#include "window_harness.h"

using namespace pelora;
using namespace pelora::test;
namespace fs = std::filesystem;

namespace {

// An issuer with everything a document needs. Passing an empty phone makes that the only missing
// detail, which lets a test expect exactly one name in the list of missing fields.
CredentialProfile issuer(const std::string& phone = "2101234567") {
    CredentialProfile profile =
        make_profile({"Σχολή Οδηγών Ζαχαρίου", "zach01", "Ζαχαρίου", "Νικολέτα", "123456789", "Βόλος"});
    ProfileOwnerDetails& owner = profile.owner;
    owner.father_name = "Γιάννης Ζαχαρίου";
    owner.mother_name = "Ελένη Ζαχαρίου";
    owner.birth_date = "5/4/1980";
    owner.birth_place = "Βόλος";
    owner.id_number = "ΑΚ 123456";
    owner.street = "Ερμού";
    owner.street_number = "12";
    owner.postal_code = "38221";
    owner.phone = phone;  // email left blank: it is optional
    return profile;
}

// A window whose selected profile is `profile`.
std::unique_ptr<WindowHarness> window_with(const CredentialProfile& profile) {
    // The profile is stored before the window is made, with its own id as the second argument, so
    // that the window comes up with it selected.
    seed_profiles({profile}, profile.profile_id);
    auto h = std::make_unique<WindowHarness>();
    // QVERIFY cannot be used here, because on failure it returns without a value and this function
    // has to return one. An exception stops the test instead of letting it run on without an
    // issuer.
    if (h->window->profile_panel()->selected_profile_id() != std::optional<std::string>(profile.profile_id))
        throw std::runtime_error("the profile is not selected");
    return h;
}

// With the error code overload, a folder that does not exist, or a plain file in its place, gives
// an empty list instead of an exception. Tests can therefore ask for "nothing written" before the
// folder has been made.
std::vector<fs::path> generated_files() {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(GENERATED_DOCUMENTS_DIRECTORY(), error))
        files.push_back(entry.path());
    return files;
}

// The order must be that of AUTHORIZED_FIELD_SPECS, since authorizationChecks() fills field i of
// the dialog from element i. The tax number is element 4 and the phone is element 5.
AuthorizedPerson person(const QString& first, const QString& last, const QString& tax_id) {
    return {first,
            last,
            QStringLiteral("Πατέρας ") + last,
            QStringLiteral("ΑΒ 000111"),
            tax_id,
            QStringLiteral("6900000000")};
}

// The unit may be longer than one code unit. 500 times "α" with a combining accent is 1000 code
// units but 500 characters for the user, and the limits are tested with that difference.
QString repeated(int count, const QString& unit = QStringLiteral("α")) { return unit.repeated(count); }

// Blocks a scripted certification until released.
struct Gate {
    // Atomic because the certification waits on its own thread while the test opens the gate from
    // the window's thread.
    std::atomic<bool> open{false};
    void wait() const {
        while (!open) QThread::msleep(5);
    }
};

}  // namespace

class DocumentActionsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test, also after a failed one. Removing a folder that is not there is no
    // error, so tests that write nothing need no special care.
    void cleanup() {
        remove_window_database();
        fs::remove_all(DOWNLOAD_DIRECTORY());
    }

    void completeProfileGoesStraightToTheDialogAndTheNewPdfIsChosen() {
        auto h = window_with(issuer());
        // With a complete issuer there is no question about details, so the first answer goes
        // straight to the declaration form. The spaces around the recipient stand for careless
        // typing.
        h->dialogs->answers.push_back(ScriptedDialogs::DeclarationForm{
            QStringLiteral("  Δήμος Βόλου  "), QStringLiteral("δεν έχω κώλυμα για την έκδοση άδειας.")});
        h->dialogs->answers.push_back(false);  // open it first
        h->child<QPushButton>("declaration_button")->click();

        // The first dialog shown is the form itself, which proves that nothing was asked before
        // it.
        QCOMPARE(h->dialogs->shown.front().kind, QStringLiteral("declaration_dialog"));
        const std::vector<fs::path> files = generated_files();
        QCOMPARE(files.size(), std::size_t(1));
        QVERIFY(files[0].filename().string().find("YPEYTHYNI_DILOSI") != std::string::npos);
        // The text is read back out of the finished PDF, so the check covers what a reader would
        // see and not just what was handed to the writer. Greek letters lost on the way would fail
        // here.
        const std::string text = read_pdf(files[0]).text();
        for (const char* needle : {"Ζαχαρίου", "Δήμος Βόλου", "δεν έχω κώλυμα για την έκδοση άδειας."})
            QVERIFY2(text.find(needle) != std::string::npos, needle);

        QCOMPARE(h->window->chosen_pdf(), QString::fromStdString(files[0].string()));
        // Answering "no" to the certification opens the new file, once. The last check of this
        // test confirms that no certification was requested.
        QCOMPARE(h->opened, std::vector<fs::path>{files[0]});
        QCOMPARE(h->window->status_text(),
                 QStringLiteral("Δημιουργήθηκε Υπεύθυνη Δήλωση. Το PDF επιλέχθηκε για ψηφιακή βεβαίωση."));
        QVERIFY(
            h->window->log_text().contains(QStringLiteral("Δημιουργήθηκε νέο PDF: %1.")
                                               .arg(QString::fromStdString(files[0].filename().string()))));
        const ShownDialog* question = h->dialogs->last(QStringLiteral("yes_no"));
        QCOMPARE(question->title, QStringLiteral("Το PDF δημιουργήθηκε"));
        QVERIFY(question->text.startsWith(QStringLiteral("Η Υπεύθυνη Δήλωση δημιουργήθηκε")));
        QCOMPARE(h->requests.size(), std::size_t(0));
    }

    void missingPhoneOffersTheEditorAndChecksAgain() {
        auto h = window_with(issuer(""));
        // Yes to opening the editor, then an editor saved with no changes. The phone is still
        // blank, so the second check has to find it missing again.
        h->dialogs->answers.push_back(true);
        h->dialogs->answers.push_back(ScriptedDialogs::ProfileForm{});  // saved without the phone
        // The method is called directly and returns only after its dialogs have been answered, so
        // the results can be checked at once without waiting.
        h->window->document_actions()->_create_declaration_document();

        const ShownDialog* question = h->dialogs->last(QStringLiteral("yes_no"));
        QCOMPARE(question->title, QStringLiteral("Λείπουν στοιχεία εκδότη"));
        QVERIFY(question->text.contains(QStringLiteral("\n\nΛείπουν: Τηλέφωνο.\n\n")));
        // The editor opens where the details are missing.
        QCOMPARE(h->dialogs->last(QStringLiteral("profile_editor"))->extra, QStringLiteral("owner_details"));
        QCOMPARE(h->dialogs->last(QStringLiteral("error"))->title, QStringLiteral("Ελλιπή στοιχεία"));
        QCOMPARE(h->dialogs->last(QStringLiteral("error"))->text,
                 QStringLiteral("Το έγγραφο δεν δημιουργήθηκε. Εξακολουθούν να λείπουν: Τηλέφωνο."));
        // After the second failed check the flow ends: the document form does not open and no file
        // is written.
        QVERIFY(!h->dialogs->last(QStringLiteral("declaration_dialog")));
        QVERIFY(generated_files().empty());

        // "No" to the editor ends silently; completing the phone leads on to the dialog.
        h->dialogs->shown.clear();
        // The record was cleared just before, so a size of 1 counts only the question of this
        // round. An error after "no" would make it 2.
        h->dialogs->answers.push_back(false);
        h->window->document_actions()->_create_declaration_document();
        QCOMPARE(h->dialogs->shown.size(), std::size_t(1));

        h->dialogs->answers.push_back(true);
        // Only the phone is filled in; the other parts of the form are empty and leave the profile
        // as it was. No answer is queued for the form that follows, which counts as cancelling it.
        h->dialogs->answers.push_back(
            ScriptedDialogs::ProfileForm{{}, {}, {}, {{"phone", QStringLiteral("2421000000")}}});
        // The authorization is used here instead of the declaration, which shows that it goes
        // through the same check of the issuer's details.
        h->window->document_actions()->_create_authorization_document();
        QVERIFY(h->dialogs->last(QStringLiteral("authorization_dialog")));  // cancelled: nothing written
        QVERIFY(!h->dialogs->last(QStringLiteral("error")) ||
                h->dialogs->last(QStringLiteral("error"))->title != QStringLiteral("Ελλιπή στοιχεία"));
        QVERIFY(generated_files().empty());
        // The phone is read from the selected profile of the panel, so the edit was saved with the
        // profile and not just used for one document.
        QCOMPARE(h->window->profile_panel()->selected_profile()->owner.phone, std::string("2421000000"));
    }

    void missingDetailsAreListedInFieldOrder() {
        CredentialProfile profile = issuer();
        // Spaces alone count as missing. The tax number is blanked before the name, yet the name
        // comes first in the result, so the order is that of the fields. The email is blank too
        // and is not listed, because it is optional.
        profile.owner.tax_id = "  ";
        profile.owner.first_name.clear();
        profile.owner.email.clear();
        QCOMPARE(DocumentActions::_missing_owner_details(profile),
                 QStringList({QStringLiteral("Όνομα"), QStringLiteral("ΑΦΜ")}));
        profile.owner.tax_id = "12";  // its form is not checked here
        profile.owner.first_name = "Νικολέτα";
        QVERIFY(DocumentActions::_missing_owner_details(profile).isEmpty());
    }

    void noSelectedProfileIsRefused() {
        // No profile is seeded, so the window has nothing selected. One message must be all that
        // appears: neither the question about details nor the form may follow.
        WindowHarness h;
        h.window->document_actions()->_create_declaration_document();
        QCOMPARE(h.dialogs->shown.size(), std::size_t(1));
        QCOMPARE(h.dialogs->shown[0].title, QStringLiteral("Επιλέξτε προφίλ"));
        QCOMPARE(
            h.dialogs->shown[0].text,
            QStringLiteral("Για τη δημιουργία εγγράφου επιλέξτε πρώτα ένα αποθηκευμένο προφίλ Taxisnet."));
    }

    // Qt Test runs declarationChecks() once for each row here. The column names must be the same
    // as the variables in its QFETCH lines, or the values are not found.
    void declarationChecks_data() {
        QTest::addColumn<QString>("recipient");
        QTest::addColumn<QString>("statement");
        QTest::addColumn<QString>("error");  // empty: accepted
        const QString too_long = QStringLiteral("Μειώστε το κείμενο του εγγράφου.");
        // 500 characters for the recipient and 12000 for the statement are still accepted. The
        // rows with 501 and 12001 test the other side of each limit.
        QTest::newRow("limits exactly") << repeated(500) << repeated(12000) << QString();
        // The recipient is typed with 2 spaces before and a line break after its 500 letters, 503
        // in all. It passes because the length is taken after the outer blanks are removed.
        QTest::newRow("outer spaces not counted")
            << QStringLiteral("  ") + repeated(500) + QStringLiteral("\n")
            << repeated(12000) + QStringLiteral("  \n") << QString();
        // "ά" typed as α and a combining accent is one character to the user.
        QTest::newRow("accents count once")
            << repeated(500, QStringLiteral("α\u0301")) << QStringLiteral("x") << QString();
        QTest::newRow("recipient one over") << repeated(501) << QStringLiteral("x") << too_long;
        QTest::newRow("statement one over") << QStringLiteral("Δήμος") << repeated(12001) << too_long;
        // Both fields are blank here but only the recipient is named, which fixes the order of the
        // checks: one message at a time, the upper field first.
        QTest::newRow("recipient blank")
            << QStringLiteral("   ") << QString() << QStringLiteral("Συμπληρώστε το πεδίο «Προς».");
        QTest::newRow("statement blank") << QStringLiteral("Δήμος") << QStringLiteral(" \n ")
                                         << QStringLiteral("Συμπληρώστε το κείμενο μετά το «δηλώνω ότι».");
    }

    void declarationChecks() {
        QFETCH(QString, recipient);
        QFETCH(QString, statement);
        QFETCH(QString, error);
        ScriptedDialogs dialogs;
        DeclarationDialog dialog(nullptr, dialogs);
        dialog.recipient_field()->setText(recipient);
        dialog.statement_field()->setPlainText(statement);
        // The dialog is not run with exec(); the check is called directly, so the test needs no
        // event loop and can look at the result straight away.
        dialog.try_accept();
        if (error.isEmpty()) {
            QVERIFY(dialogs.shown.empty());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            // The stored values are the trimmed ones, so the document does not get the outer
            // spaces and line breaks that the length check ignored.
            QCOMPARE(dialog.values()->recipient, recipient.trimmed());
            QCOMPARE(dialog.values()->statement, statement.trimmed());
        } else {
            QCOMPARE(dialogs.shown.size(), std::size_t(1));
            QCOMPARE(dialogs.shown[0].text, error);
            // A refused form must not hand out values. QDialog's result starts as Rejected, so the
            // comparison below shows that accept was not reached.
            QVERIFY(!dialog.values());
            QCOMPARE(dialog.result(), int(QDialog::Rejected));  // still open, nothing stored
        }
    }

    // Only the second person and the text vary. The first person is valid throughout, so the 2 in
    // the messages shows that they point at the right box.
    void authorizationChecks_data() {
        QTest::addColumn<QString>("second_tax_id");
        QTest::addColumn<QString>("second_phone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("error");
        const QString tax =
            QStringLiteral("Το ΑΦΜ του εξουσιοδοτούμενου 2 πρέπει να αποτελείται από 9 ψηφία.");
        // The phone only has to be filled in. Brackets, spaces and a plus sign pass, in contrast
        // to the tax number, which must be 9 digits.
        QTest::newRow("valid, phone form free") << "123456789"
                                                << "+30 (690) 1"
                                                << "κείμενο" << QString() << QString();
        QTest::newRow("8 digits") << "12345678"
                                  << "690"
                                  << "κείμενο"
                                  << "Μη έγκυρο ΑΦΜ" << tax;
        // Nine characters long like a valid number, but the last one is a letter. A check of the
        // length alone would let it through.
        QTest::newRow("a letter") << "12345678Α"
                                  << "690"
                                  << "κείμενο"
                                  << "Μη έγκυρο ΑΦΜ" << tax;
        // Both blank fields are named in one message, in the order of the form. A tax number made
        // of a space is reported as missing and not as malformed, so the check for blanks comes
        // before the one for digits.
        QTest::newRow("fields blank") << " "
                                      << ""
                                      << "κείμενο"
                                      << "Λείπουν στοιχεία"
                                      << "Στον εξουσιοδοτούμενο 2 συμπληρώστε: ΑΦΜ, Τηλέφωνο.";
        // The persons are in order here, so the message about the text is the only one that can
        // apply.
        QTest::newRow("text blank") << "123456789"
                                    << "690"
                                    << "  "
                                    << "Λείπει κείμενο"
                                    << "Συμπληρώστε το κείμενο της εξουσιοδότησης.";
        QTest::newRow("text at the limit") << "123456789"
                                           << "690" << repeated(12000) << QString() << QString();
        QTest::newRow("text one over") << "123456789"
                                       << "690" << repeated(12001) << "Πολύ μεγάλο κείμενο"
                                       << "Μειώστε το κείμενο της εξουσιοδότησης.";
    }

    void authorizationChecks() {
        QFETCH(QString, second_tax_id);
        QFETCH(QString, second_phone);
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, error);
        ScriptedDialogs dialogs;
        AuthorizationDialog dialog(nullptr, dialogs);
        // The dialog opens with one person; this adds the second one that the rows are about.
        dialog._add_authorized_person();
        const AuthorizedPerson first =
            person(QStringLiteral("Άννα"), QStringLiteral("Πέτρου"), QStringLiteral("111111111"));
        // Both persons get the same valid details, and then the two fields under test are
        // overwritten in the second. Whatever the dialog objects to must therefore come from the
        // row.
        for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i) {
            dialog.person_field(0, AUTHORIZED_FIELD_SPECS[i].name)->setText(first[i]);
            dialog.person_field(1, AUTHORIZED_FIELD_SPECS[i].name)->setText(first[i]);
        }
        dialog.person_field(1, "tax_id")->setText(second_tax_id);
        dialog.person_field(1, "phone")->setText(second_phone);
        dialog.text_field()->setPlainText(text);
        dialog.try_accept();
        if (error.isEmpty()) {
            QVERIFY(dialogs.shown.empty());
            QCOMPARE(dialog.values()->persons.size(), std::size_t(2));
            // Element 5 is the phone. It comes back exactly as typed, so "+30 (690) 1" is not
            // brought into another form.
            QCOMPARE(dialog.values()->persons[1][5], second_phone);
        } else {
            QCOMPARE(dialogs.shown.size(), std::size_t(1));
            QCOMPARE(dialogs.shown[0].title, title);
            QCOMPARE(dialogs.shown[0].text, error);
            QVERIFY(!dialog.values());
        }
    }

    void personsAreAddedUpToThreeAndRenumberedOnRemove() {
        ScriptedDialogs dialogs;
        AuthorizationDialog dialog(nullptr, dialogs);
        dialog.show();
        QCOMPARE(dialog.person_count(), 1);
        // A lone person has no remove button, because an authorization needs at least one.
        QVERIFY(dialog.remove_button(0)->isHidden());
        dialog.add_button()->click();
        dialog.add_button()->click();
        QCOMPARE(dialog.person_count(), 3);
        QVERIFY(!dialog.add_button()->isEnabled());
        // The button is disabled by now, so the method is called directly. The limit of three is
        // kept in the method as well, and not only by the state of the button.
        dialog._add_authorized_person();  // nothing at three
        QCOMPARE(dialog.person_count(), 3);
        // The focus is in the first field of the box added last, and the refused fourth call has
        // not moved it.
        QCOMPARE(dialog.focusWidget(), dialog.person_field(2, "first_name"));
        // The name marks the third person, so that it can be recognised after the second is
        // removed and the boxes have moved up.
        dialog.person_field(2, "first_name")->setText(QStringLiteral("Τρίτος"));

        // A QPointer turns null when its object is deleted. The box may still exist just after the
        // click, so the check further down lets events run until it is gone.
        QPointer<QGroupBox> second = dialog.person_box(1);
        // Removing number 2 of 3 moves the third person to index 1. Its title has to change to 2,
        // while the text typed in it stays.
        dialog.remove_button(1)->click();
        QCOMPARE(dialog.person_count(), 2);
        QCOMPARE(dialog.person_box(1)->title(), QStringLiteral("Εξουσιοδοτούμενος 2"));
        QCOMPARE(dialog.person_field(1, "first_name")->text(), QStringLiteral("Τρίτος"));
        QVERIFY(dialog.add_button()->isEnabled());
        QVERIFY(!dialog.remove_button(1)->isHidden());
        QTRY_VERIFY(second.isNull());

        // The first box can go too; the one left becomes number 1 and cannot be removed.
        dialog._remove_authorized_person(dialog.person_box(0));
        QCOMPARE(dialog.person_count(), 1);
        QCOMPARE(dialog.person_box(0)->title(), QStringLiteral("Εξουσιοδοτούμενος 1"));
        QVERIFY(dialog.remove_button(0)->isHidden());
        // With one person left the method does nothing, even when it is called without the button,
        // which is hidden.
        dialog._remove_authorized_person(dialog.person_box(0));
        QCOMPARE(dialog.person_count(), 1);
    }

    void enterInAOneLineFieldDoesNotSubmit() {
        ScriptedDialogs dialogs;
        DeclarationDialog dialog(nullptr, dialogs);
        dialog.show();
        // The key presses below go to a field of a real window, so it has to be on screen and
        // active first.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
        dialog.recipient_field()->setFocus();
        dialog.recipient_field()->setText(QStringLiteral("Δήμος"));
        // In a QDialog, Return in a line edit normally presses the default button. The statement
        // is still blank, so a submit would have brought up its message, and the empty list of
        // dialogs proves that none took place.
        QTest::keyClick(dialog.recipient_field(), Qt::Key_Return);
        QVERIFY(dialog.isVisible());
        QVERIFY(dialogs.shown.empty());
        QVERIFY(!dialog.values());
        QCOMPARE(dialog.confirm_button()->text(), QStringLiteral("Δημιουργία PDF"));
    }

    void escapeAsksBeforeTypedTextIsLost() {
        ScriptedDialogs dialogs;
        DeclarationDialog dialog(nullptr, dialogs);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Nothing typed: Escape closes at once.
        QTest::keyClick(dialog.recipient_field(), Qt::Key_Escape);
        // With both fields empty there is nothing to lose, so the dialog closes without a
        // question.
        QVERIFY(!dialog.isVisible());
        QVERIFY(dialogs.shown.empty());

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.statement_field()->setPlainText(QStringLiteral("Δηλώνω ότι"));
        // No answer is queued, and the scripted dialogs then say no. One question has been shown
        // and the dialog is still there.
        QTest::keyClick(dialog.recipient_field(), Qt::Key_Escape);  // "no": the text stays
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialogs.shown.size(), std::size_t(1));
        QCOMPARE(dialogs.shown[0].title, QStringLiteral("Κλείσιμο φόρμας"));
        // This yes is for the second Escape only. The same key now closes the dialog, so the
        // answer decides and not the key.
        dialogs.answers = {true};
        QTest::keyClick(dialog.recipient_field(), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    void yesStartsTheCertificationOfTheAuthorization() {
        auto h = window_with(issuer());
        // The script ends the run by throwing, so no certification is carried out. The test needs
        // only the request that the window made, and that is recorded by the harness.
        h->script = [](const CertificationRequest&, ScriptedJob&) -> AutomationResult {
            throw std::runtime_error("stopped by the test");
        };
        h->dialogs->answers.push_back(ScriptedDialogs::AuthorizationForm{
            {person(QStringLiteral("Άννα"), QStringLiteral("Πέτρου"), QStringLiteral("111111111")),
             person(QStringLiteral("Κώστας"), QStringLiteral("Λάμπρου"), QStringLiteral("222222222"))},
            QStringLiteral("να παραλάβει την άδεια οδήγησης.")});
        // Yes to the question after the PDF is written starts the certification at once; no would
        // open the file instead.
        h->dialogs->answers.push_back(true);
        h->child<QPushButton>("authorization_button")->click();

        const std::vector<fs::path> files = generated_files();
        QCOMPARE(files.size(), std::size_t(1));
        QVERIFY(files[0].filename().string().find("EXOUSIODOTISI") != std::string::npos);
        const std::string text = read_pdf(files[0]).text();
        for (const char* needle : {"Πέτρου", "Λάμπρου", "222222222", "να παραλάβει την άδεια οδήγησης."})
            QVERIFY2(text.find(needle) != std::string::npos, needle);
        // The request is there as soon as the click returns. It must name the file just written
        // and the login of the selected profile, with nothing chosen by hand.
        QCOMPARE(h->requests.size(), std::size_t(1));
        QCOMPARE(h->requests[0].pdf_path, files[0]);
        QCOMPARE(h->requests[0].username, std::string("zach01"));
        QVERIFY(h->opened.empty());
        QCOMPARE(h->window->chosen_pdf(), QString::fromStdString(files[0].string()));
        // The run still has to end before the harness goes away, so the test waits for it even
        // though it has checked everything.
        QTRY_VERIFY(!h->window->certification_running());
    }

    void documentButtonsDoNothingDuringARun() {
        auto h = window_with(issuer());
        Gate gate;
        // The script holds the run open until the gate is released, which gives the test a
        // certification that is surely still running while it tries the documents.
        h->script = [&gate](const CertificationRequest&, ScriptedJob&) -> AutomationResult {
            gate.wait();
            throw std::runtime_error("stopped by the test");
        };
        const fs::path input = isolated_home() / "input" / "source.pdf";
        write_file(input, "%PDF-1.4\n%test\n");
        h->pdf_field()->setText(QString::fromStdString(input.string()));
        h->start_button()->click();
        QVERIFY(h->window->certification_running());
        // The number of dialogs is compared before and after instead of with zero, so a dialog
        // shown while the run was starting does not matter.
        const std::size_t shown = h->dialogs->shown.size();
        // The methods are called directly, past the buttons. They have to refuse by themselves
        // during a run, whatever state the buttons are in.
        h->window->document_actions()->_create_declaration_document();
        h->window->document_actions()->_create_authorization_document();
        QCOMPARE(h->dialogs->shown.size(), shown);
        // The script holds a reference to the gate, so it is opened and the run is waited for
        // before the gate goes out of scope.
        gate.open = true;
        QTRY_VERIFY(!h->window->certification_running());
    }

    void failuresAreReportedAndLeaveTheChosenPdf() {
        auto h = window_with(issuer());
        // A path chosen earlier, to show that a failed creation does not replace or clear it.
        h->pdf_field()->setText(QStringLiteral("/before.pdf"));
        // The folder's name is taken by a file: nothing can be written there.
        write_file(GENERATED_DOCUMENTS_DIRECTORY(), "not a folder");
        h->dialogs->answers.push_back(
            ScriptedDialogs::DeclarationForm{QStringLiteral("Δήμος"), QStringLiteral("κείμενο")});
        h->window->document_actions()->_create_declaration_document();
        const ShownDialog* error = h->dialogs->last(QStringLiteral("error"));
        QVERIFY(error);
        QCOMPARE(error->title, QStringLiteral("Αποτυχία δημιουργίας PDF"));
        // Only the beginning is compared, because the reason after the line break comes from the
        // system and can differ.
        QVERIFY(
            error->text.startsWith(QStringLiteral("Δεν ήταν δυνατή η δημιουργία της Υπεύθυνης Δήλωσης:\n")));
        QCOMPARE(h->window->chosen_pdf(), QStringLiteral("/before.pdf"));
        // Without a PDF there is nothing to certify, so the question after a creation must not
        // appear.
        QVERIFY(!h->dialogs->last(QStringLiteral("yes_no")));

        // A file that opens with nothing: the warning says the PDF itself is kept.
        fs::remove(GENERATED_DOCUMENTS_DIRECTORY());
        // The harness now reports a failure when a file is to be opened. No answer is queued for
        // the question about certifying, which counts as no and leads to the opening.
        h->open_fails = true;
        h->dialogs->answers.push_back(
            ScriptedDialogs::DeclarationForm{QStringLiteral("Δήμος"), QStringLiteral("κείμενο")});
        h->window->document_actions()->_create_declaration_document();
        const ShownDialog* warning = h->dialogs->last(QStringLiteral("warning"));
        QVERIFY(warning);
        QCOMPARE(warning->title, QStringLiteral("Δεν άνοιξε το PDF"));
        QVERIFY(warning->text.startsWith(
            QStringLiteral("Το PDF αποθηκεύτηκε κανονικά, αλλά δεν άνοιξε αυτόματα:\n")));
        // The document is kept and chosen although it did not open, so the user can still certify
        // it.
        QCOMPARE(generated_files().size(), std::size_t(1));
        QCOMPARE(h->window->chosen_pdf(), QString::fromStdString(generated_files()[0].string()));
    }

    void helpWindowShowsTheSixSections() {
        WindowHarness h;
        h.window->show();
        // The button is pressed twice on purpose: each press opens a window of its own, and a
        // modal one would have blocked the second press.
        h.child<QPushButton>("document_help_button")->click();
        h.child<QPushButton>("document_help_button")->click();
        const QList<DocumentHelpWindow*> windows = h.window->findChildren<DocumentHelpWindow*>();
        QCOMPARE(windows.size(), 2);
        DocumentHelpWindow* help = windows.front();
        QVERIFY(help->isVisible());
        QVERIFY(!help->isModal());
        QCOMPARE(help->windowTitle(), QStringLiteral("Οδηγίες δημιουργίας και βεβαίωσης εγγράφων"));
        QVERIFY(help->minimumWidth() >= 660 && help->minimumHeight() >= 500);
        QVERIFY(help->text_area()->isReadOnly());
        const QString text = help->text_area()->toPlainText();
        // Headings and texts are compared with the same table that the program uses, as plain
        // text, so the formatting of the window plays no part.
        for (const auto& [heading, body] : DOCUMENT_HELP_SECTIONS) {
            QVERIFY(text.contains(QString::fromUtf8(heading)));
            QVERIFY(text.contains(QString::fromUtf8(body)));
        }
        // The help window must not lie to the left of the main window or above it, so it does not
        // open off the screen beside a window in a corner.
        QVERIFY(help->x() >= h.window->frameGeometry().x() && help->y() >= h.window->frameGeometry().y());
        // Closing the window must also delete it, or one would pile up for each press of the
        // button. The deletion can come after the click, so the test waits until the pointer is
        // null.
        QPointer<DocumentHelpWindow> closed = help;
        help->findChild<QPushButton*>(QStringLiteral("help_close_button"))->click();
        QTRY_VERIFY(closed.isNull());
    }
};

// The moc include below belongs to the class with Q_OBJECT defined in this file, and it has to
// come after the class so that the generated code can see it.
PELORA_QTEST_MAIN(DocumentActionsTest)
#include "document_actions_test.moc"
