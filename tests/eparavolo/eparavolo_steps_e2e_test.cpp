// The steps of an e-fee run in real headless Chromium against the fee
// service's fixture pages: the live lists, the code look-up, the person's
// details, the action buttons, and the completion with its two endings.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "app/errors.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "browser_harness.h"
#include "eparavolo/eparavolo_workflow.h"
#include "eparavolo_site.h"
#include "platform/webdriver/remote_webdriver.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using test::EParavoloSite;
using test::SharedBrowser;
using Clock = std::chrono::steady_clock;

// One server serves all the tests here and starts at the first call. What a test sets on it stays
// for the next one, except the page config, which open() replaces.
EParavoloSite& site() {
    static EParavoloSite instance;
    return instance;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Limits short enough for failing cases to run quickly, yet above the delays that the pages are
// given. Tests that wait for a limit to expire lower that one limit further on their own workflow.
Timeouts fast_limits() {
    Timeouts limits = test::short_timeouts();
    limits.eparavolo_timeout = seconds(4);
    limits.eparavolo_manual = seconds(10);
    limits.eparavolo_download = seconds(8);
    limits.eparavolo_button_poll = seconds(0.1);
    limits.eparavolo_email_checkbox = seconds(2);
    limits.eparavolo_download_poll = seconds(0.25);
    return limits;
}

// Binary mode keeps the bytes as they are on disk, which the comparison with the served PDF needs.
// A file that cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class FeeSteps : public ::testing::Test {
protected:
    // The pointer is built by aliasing an empty shared_ptr: it points at the browser but has no
    // control block, so dropping the last copy deletes nothing.
    void SetUp() override {
        // The shared browser is not the workflow's to own.
        workflow.driver = std::shared_ptr<WebDriver>(std::shared_ptr<WebDriver>(), &browser);
    }

    // The config has to be in place before the page is requested, because the page reads it while
    // loading. Leaving it out clears what the previous test set.
    void open(const std::string& page, nlohmann::json config = nlohmann::json::object()) {
        site().configure(std::move(config));
        browser.get(site().page(page));
    }
    Json page_value(const std::string& expression) {
        return browser.execute_script("return " + expression + ";");
    }

    // Only std::runtime_error and its subclasses become text; another exception leaves this
    // function and fails the test. A step that succeeds gives "no error", which cannot equal an
    // expected Greek message.
    std::string failure_of(const std::function<void()>& step) {
        try {
            step();
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "no error";
    }

    // Declared before the workflow, since its callbacks append to these members. They capture the
    // fixture and look up `answer` at the moment of a question, so a test can replace it after the
    // workflow is built. The default answer is an empty response, which counts as declining.
    WebDriver& browser = SharedBrowser::driver();
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<UiPrompt>> questions;
    std::function<PromptResponse(const UiPrompt&)> answer = [](const UiPrompt&) { return PromptResponse{}; };
    EParavoloWorkflow workflow{{"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"},
                               "",
                               "Chrome",
                               [this](const std::string& line) { lines.push_back(line); },
                               [this](const std::shared_ptr<UiPrompt>& question) {
                                   questions.push_back(question);
                                   return answer(*question);
                               },
                               site().server().endpoints(),
                               fast_limits()};
};

std::vector<std::string> labels_of(const std::vector<PromptOption>& options) {
    std::vector<std::string> labels;
    for (const auto& option : options) labels.push_back(option.label);
    return labels;
}

TEST_F(FeeSteps, ClickGetsPastTheWelcomePageLoadingLayer) {
    open("welcome.htm", {{"welcomeLayerMs", 5000}});
    // Proves that the layer is really there when the click comes; without it the test could pass
    // on a page that had nothing in the way.
    ASSERT_EQ(page_value("!!document.getElementById('loading')"), true);
    workflow._click(browser.find_element(By::id, "createParavolo"));
    // The click returning is no proof that it reached the button, so the test waits for the page
    // the button leads to.
    EXPECT_NO_THROW(
        poll_until([&] { return browser.current_url().ends_with("/create.htm"); }, seconds(5), seconds(0.1)));
}

TEST_F(FeeSteps, ListIsOfferedOnceSettledWithoutPlaceholdersAndSetWithOneChangeEvent) {
    open("create.htm", {{"listDelayMs", 300}, {"rerenderMs", 150}});
    // Three readings have two gaps between them, so the earliest end is 0.3 + 2 × 0.25 = 0.8 s
    // after loading. The bound of 0.7 s leaves 0.1 s for the time that passed before this clock
    // started.
    const auto start = Clock::now();
    const auto bodies = workflow._wait_for_stable_options("foreasId", "Φορέας Δημοσίου — 1/3");
    // Loading for 0.3 s, then three identical readings 0.25 s apart.
    EXPECT_GE(seconds_since(start), 0.7);
    // Comparing the full list of labels also shows that no placeholder entry is offered as a body.
    EXPECT_EQ(labels_of(bodies),
              (std::vector<std::string>{"Υπουργείο Υποδομών και Μεταφορών", "Ελληνική Αστυνομία"}));
    EXPECT_EQ(bodies[0].value, "10");

    EXPECT_TRUE(workflow._set_dynamic_option("foreasId", "10"));
    // The page counts change events itself. A second event could make it load the dependent list
    // again, so exactly one is required.
    EXPECT_EQ(page_value("window.changeEvents.foreasId"), 1);
    // The next list is loading: disabled, so nothing is offered yet.
    EXPECT_TRUE(workflow._select_options("categoryId").empty());
    EXPECT_EQ(labels_of(workflow._wait_for_stable_options("categoryId", "Κατηγορία Παραβόλου — 2/3")),
              (std::vector<std::string>{"Άδειες οδήγησης", "Άδειες κυκλοφορίας"}));

    // Neither a withdrawn option nor one the list does not hold can be set.
    EXPECT_FALSE(workflow._set_dynamic_option("categoryId", "999"));
    EXPECT_FALSE(workflow._set_dynamic_option("categoryId", "5501"));
    EXPECT_FALSE(workflow._set_dynamic_option("nowhere", "10"));
    // The refused attempts must not fire an event either: a value that is rejected leaves the page
    // as it was.
    EXPECT_EQ(page_value("window.changeEvents.categoryId"), 0);
}

TEST_F(FeeSteps, ListThatNeverSettlesFailsAfterItsLimit) {
    open("create.htm", {{"listDelayMs", 0}, {"rerenderMs", 0}, {"unstableList", "categoryId"}});
    workflow._wait_for_stable_options("foreasId", "Φορέας Δημοσίου — 1/3");
    ASSERT_TRUE(workflow._set_dynamic_option("foreasId", "10"));
    // Shortened only now, so that the first list still had the full 4 s and the failure can come
    // from the unstable list alone.
    workflow.timeouts.eparavolo_timeout = seconds(1.5);
    const auto start = Clock::now();
    EXPECT_EQ(
        failure_of([&] { workflow._wait_for_stable_options("categoryId", "Κατηγορία Παραβόλου — 2/3"); }),
        "Δεν φορτώθηκαν σταθερά οι επιλογές για το πεδίο «Κατηγορία Παραβόλου — 2/3». Δοκιμάστε ξανά ή "
        "χρησιμοποιήστε τον κωδικό τύπου παραβόλου.");
    // The failure must come from waiting out the limit, not from giving up at the first reading
    // that differs.
    EXPECT_GE(seconds_since(start), 1.5);
}

TEST_F(FeeSteps, DeclinedListChoiceCancelsTheRun) {
    open("create.htm", {{"listDelayMs", 0}, {"rerenderMs", 0}});
    // The choice runs twice, once for the message and once for the exception type, which
    // failure_of() hides. Each run asks again, so the checks below look at the first question and
    // the first line.
    EXPECT_EQ(failure_of([&] { workflow._choose_by_lists(); }), "Η επιλογή παραβόλου ακυρώθηκε.");
    EXPECT_THROW(workflow._choose_by_lists(), EParavoloCancelled);
    ASSERT_FALSE(questions.empty());
    const UiPrompt& first = *questions.front();
    EXPECT_EQ(first.kind, "choice");
    EXPECT_EQ(first.title, "Φορέας Δημοσίου — 1/3");
    EXPECT_EQ(first.message, "Αναζητήστε και επιλέξτε τον φορέα του παραβόλου:");
    EXPECT_EQ(first.options.size(), 2u);
    EXPECT_EQ(lines.front(), "Επιλέξτε φορέα e-Παραβόλου (βήμα 1 από 3)…");
    // Declining leaves the page's own list unset, even after two runs.
    EXPECT_EQ(page_value("window.changeEvents.foreasId"), 0);
}

TEST_F(FeeSteps, CodeLookupKeepsTheLeadingZeroAndAnUnknownCodeFails) {
    open("create.htm", {{"lookupDelayMs", 300}});
    // The code is kept as text: as a number, "0123" would become 123 and no longer match what the
    // person typed.
    workflow.type_code = "0123";
    workflow._choose_by_code();
    EXPECT_EQ(page_value("document.getElementById('paravCode').value"), "0123");
    // The look-up takes 300 ms, so finding the type id here shows that the call returned only
    // after the page had filled it in.
    EXPECT_EQ(page_value("document.getElementById('typeId').value"), "5501");
    EXPECT_EQ(lines, std::vector<std::string>{"Αναζήτηση κωδικού τύπου 0123…"});

    // A fresh page clears the type id that the first look-up left, which could otherwise pass for
    // the result of the second.
    open("create.htm", {{"lookupDelayMs", 0}});
    workflow.type_code = "0999";
    // An unknown code shows itself only by the absence of a result, so this case lasts the whole
    // limit; one second keeps it short.
    workflow.timeouts.eparavolo_timeout = seconds(1);
    EXPECT_EQ(
        failure_of([&] { workflow._choose_by_code(); }),
        "Δεν βρέθηκε ενεργός τύπος παραβόλου με κωδικό 0999. Ελέγξτε τον κωδικό ή χρησιμοποιήστε τις λίστες "
        "επιλογής.");
}

TEST_F(FeeSteps, PersonIsTypedOverOldValuesAndTheEmailBoxEndsUnticked) {
    open("create.htm");
    // A stale value of full length: typing without clearing would leave eighteen digits or none of
    // the new ones, instead of the nine expected.
    browser.execute_script("document.getElementById('afmid').value = '000000000';");
    // The box starts ticked, so the unticked state checked later is the work of _fill_profile().
    ASSERT_EQ(page_value("document.getElementById('emailRequestedId').checked"), true);
    workflow._fill_profile();
    EXPECT_EQ(page_value("['afmid','lastNameid','firstNameid','fatherNameid'].map(i => "
                         "document.getElementById(i).value)"),
              Json::array({"123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}));
    EXPECT_EQ(page_value("document.getElementById('emailRequestedId').checked"), false);
    // An unticked box is left alone.
    workflow._fill_profile();
    EXPECT_EQ(page_value("document.getElementById('emailRequestedId').checked"), false);
    EXPECT_EQ(lines.front(), "Συμπλήρωση στοιχείων από το επιλεγμένο προφίλ…");
}

TEST_F(FeeSteps, ExactButtonLabelWinsAndHiddenOrDisabledButtonsAreIgnored) {
    open("confirm.htm");
    // The page holds both an exact button and one whose longer text contains the label. The exact
    // one is written with different capitals from the label searched for, so the comparison has to
    // ignore case.
    const auto found = workflow._find_action_button(FINAL_SUBMIT_LABEL);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, browser.find_element(By::id, "final"));
    EXPECT_EQ(EParavoloWorkflow::_button_label(*found), "Οριστική υποβολή αιτήματος");
    // Without the exact one, the button that merely contains the label is taken.
    browser.execute_script("document.getElementById('final').remove();");
    EXPECT_EQ(workflow._find_action_button(FINAL_SUBMIT_LABEL), browser.find_element(By::id, "termsFinal"));
    // A button without text is known by its title.
    browser.execute_script(
        "const b = document.createElement('button'); b.title = ' Κλείσιμο   παραθύρου ';"
        "b.id = 'titled'; b.style.width = '40px'; b.style.height = '20px'; document.body.append(b);");
    // Outer blanks are trimmed and the three inner ones become a single one, so the label can be
    // searched for as a person would write it.
    EXPECT_EQ(EParavoloWorkflow::_button_label(browser.find_element(By::id, "titled")), "Κλείσιμο παραθύρου");
    EXPECT_EQ(workflow._find_action_button("Κλείσιμο παραθύρου"), browser.find_element(By::id, "titled"));
    // Exact copies that the person cannot press: invisible, inside a transparent
    // block, of no size, or in a disabled fieldset. The containing one stays the answer.
    browser.execute_script(R"JS(
      const add = (html) => document.body.insertAdjacentHTML('afterbegin', html);
      add('<button style="visibility: hidden">Οριστική Υποβολή Αιτήματος</button>');
      add('<div style="opacity: 0"><button>Οριστική Υποβολή Αιτήματος</button></div>');
      add('<button style="width: 0; height: 0; padding: 0; border: 0; overflow: hidden">Οριστική Υποβολή Αιτήματος</button>');
      add('<fieldset disabled><input type="submit" value="Οριστική Υποβολή Αιτήματος"></fieldset>');
    )JS");
    // The whole search is one page script, however many buttons the page has.
    const auto& remote = dynamic_cast<const RemoteWebDriver&>(browser);
    // The count is read directly before and after the search, because the find_element call in the
    // following check sends a command of its own.
    const long commands_before = remote.command_count();
    const auto among_many = workflow._find_action_button(FINAL_SUBMIT_LABEL);
    EXPECT_EQ(remote.command_count() - commands_before, 1);
    EXPECT_EQ(among_many, browser.find_element(By::id, "termsFinal"));

    // The request form holds only a hidden copy of the final button.
    open("create.htm");
    // A single search reports absence as an empty optional. The waiting form below turns the same
    // absence into an error once its time is up.
    EXPECT_FALSE(workflow._find_action_button(FINAL_SUBMIT_LABEL).has_value());
    const auto start = Clock::now();
    EXPECT_EQ(failure_of([&] { workflow._wait_action_button(FINAL_SUBMIT_LABEL, seconds(0.5)); }),
              "Δεν εμφανίστηκε το κουμπί «Οριστική Υποβολή Αιτήματος» στην επίσημη σελίδα.");
    EXPECT_GE(seconds_since(start), 0.5);
}

TEST_F(FeeSteps, CardPaymentStopsOnThePaymentPageWithItsFieldsUntouched) {
    open("confirm.htm");
    // Picks the second ending; the value has to be one of the option values that the question
    // offers, which are checked at the end.
    answer = [](const UiPrompt&) { return PromptResponse(std::string("pay_card")); };
    const EParavoloResult result = workflow._finish_after_manual_captcha(workflow.driver);
    EXPECT_EQ(result.action, "pay_card");
    EXPECT_FALSE(result.saved_pdf.has_value());
    EXPECT_EQ(result.message,
              "Άνοιξε η σελίδα πληρωμής με κάρτα. Η εφαρμογή σταμάτησε πριν από την καταχώρηση ή "
              "επιβεβαίωση στοιχείων κάρτας.");
    EXPECT_TRUE(browser.current_url().ends_with("/payment.htm"));
    // Two separate proofs: the page's own counter shows that no card field was touched, and the
    // joined values show that all of them are still empty.
    EXPECT_EQ(page_value("window.cardTouches"), 0);
    EXPECT_EQ(
        page_value("Array.from(document.querySelectorAll('#cardForm input')).map(i => i.value).join('')"),
        "");
    // Session storage survives the move from page to page within a tab, so a wrong click on an
    // earlier page would still be visible here. A missing key reads as null.
    EXPECT_EQ(page_value("sessionStorage.getItem('wrongClicks')"), nullptr);
    EXPECT_EQ(lines.back(), "Άνοιξε η ασφαλής σελίδα πληρωμής. Η αυτοματοποίηση σταμάτησε.");

    // One question covers the whole completion: a card payment leads to no file question.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0]->title, "Ολοκλήρωση e-Παραβόλου");
    ASSERT_EQ(questions[0]->options.size(), 2u);
    EXPECT_EQ(questions[0]->options[0].value, "print_agency");
    EXPECT_EQ(questions[0]->options[1].value, "pay_card");
}

TEST_F(FeeSteps, ClosingTheCompletionQuestionLeavesTheIssuedFeeOpen) {
    open("confirm.htm");
    // The default empty answer plays the person closing the dialog. This is reported as an error
    // although the fee has been issued, so the message has to say both.
    EXPECT_EQ(
        failure_of([&] { workflow._finish_after_manual_captcha(workflow.driver); }),
        "Το e-Παράβολο εκδόθηκε, αλλά δεν επιλέχθηκε εκτύπωση ή πληρωμή. Η σελίδα παραμένει ανοιχτή στον "
        "browser.");
    // The browser must stay where it is, since the issued page is what the person needs to carry
    // on by hand.
    EXPECT_TRUE(browser.current_url().ends_with("/issued.htm"));
}

class FeeDownloads : public FeeSteps {
protected:
    // Both folders are deleted with all they contain and made anew, so they must resolve inside a
    // throwaway home. Starting empty matters because the capture looks for a new file, and a copy
    // left by an earlier test would carry the same name.
    void SetUp() override {
        FeeSteps::SetUp();
        for (const fs::path& folder : {user_downloads_directory(), EPARAVOLO_DOWNLOAD_DIRECTORY()}) {
            fs::remove_all(folder);
            fs::create_directories(folder);
        }
        // An assertion inside SetUp also stops the test body from running, so no test goes on with
        // downloads landing in an unknown folder.
        ASSERT_TRUE(configure_chromium_downloads(browser, EPARAVOLO_DOWNLOAD_DIRECTORY()));
        // Answers by kind: a file question gets the path in `picked`, any other question the
        // agency print. A test that expects no file question leaves `picked` empty and checks the
        // number of questions.
        answer = [this](const UiPrompt& question) -> PromptResponse {
            if (question.kind == "file") return picked.string();
            return std::string("print_agency");
        };
    }
    fs::path picked;
};

TEST_F(FeeDownloads, AgencyCopyIsCapturedIntoTheFeeFolderAndOlderFilesIgnored) {
    // Older PDFs in both folders, made to look newest so that each check meets them first.
    const fs::path older[] = {EPARAVOLO_DOWNLOAD_DIRECTORY() / "last-week.pdf",
                              user_downloads_directory() / "bank.pdf"};
    for (const fs::path& path : older) {
        // The content begins like a real PDF, so the file cannot be ruled out by its type; only
        // its having been there before the download tells it apart.
        std::ofstream(path) << "%PDF-1.4 older file";
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::hours(1));
    }
    open("confirm.htm", {{"agency", "pdf"}});
    const EParavoloResult result = workflow._finish_after_manual_captcha(workflow.driver);
    ASSERT_TRUE(result.saved_pdf.has_value());
    EXPECT_EQ(*result.saved_pdf, EPARAVOLO_DOWNLOAD_DIRECTORY() / "e-paravolo-foreas.pdf");
    // Comparing all the bytes shows that the download was complete when it was taken, not merely
    // that its name had appeared.
    EXPECT_EQ(read_all(*result.saved_pdf), test::agency_pdf_bytes());
    EXPECT_EQ(result.action, "print_agency");
    EXPECT_EQ(
        result.message,
        "Το e-Παράβολο εκδόθηκε και αποθηκεύτηκε η εκτύπωση μόνο για τον Φορέα. Το PDF θα ανοίξει τώρα.");
    EXPECT_EQ(lines.back(), "Αποθηκεύτηκε το PDF e-Παραβόλου: e-paravolo-foreas.pdf");
    EXPECT_EQ(questions.size(), 1u);  // no file question
}

TEST_F(FeeDownloads, NonPdfDownloadLeadsToTheFileQuestionAfterTheLimit) {
    // This file lies outside both watched folders, so it can reach the result only through the
    // answer to the file question.
    picked = home_directory() / "Έγγραφα" / "παράβολο.pdf";
    fs::create_directories(picked.parent_path());
    std::ofstream(picked) << "%PDF-1.4 saved by hand";
    // No acceptable file ever arrives in this case, so the whole limit passes before the question;
    // 1.5 s replaces the usual 8 s.
    workflow.timeouts.eparavolo_download = seconds(1.5);
    open("confirm.htm", {{"agency", "text"}});
    const EParavoloResult result = workflow._finish_after_manual_captcha(workflow.driver);
    // The chosen path is returned as it is, not as a copy in the fee folder.
    EXPECT_EQ(result.saved_pdf, picked);
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[1]->kind, "file");
    // The download did arrive, but it is no PDF.
    EXPECT_TRUE(fs::exists(EPARAVOLO_DOWNLOAD_DIRECTORY() / "e-paravolo-foreas.pdf"));
}

}  // namespace
}  // namespace pelora
