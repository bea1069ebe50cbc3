// Sign-in to the driving-school portal and the candidate search, in real
// headless Chromium against the portal's fixture site.
#include <gtest/gtest.h>

#include "driving_school/portal_address.h"
#include "portal_test.h"

namespace pelora {
namespace {

using test::PortalTest;
using Clock = std::chrono::steady_clock;

class PortalSearch : public PortalTest {
protected:
    std::string record_url(const std::string& id) {
        return server().url("/driving-school/candidates/" + id + "/view");
    }

    // Signed in already, on the candidates list.
    void on_candidates(Json settings = Json::object()) {
        // The scenario is set before the page opens, so the list is loaded under these settings.
        scenario(settings, true);
        open("/driving-school/home");
        portal._open_candidates(run, browser);
    }
};

TEST_F(PortalSearch, SignInFollowsWhereverTheSignInButtonLeads) {
    // Credentials are typed in the first row alone. "authorization" still sends one authorization
    // without them, "portal" sends none, and the last row shows that with a running session even
    // "taxisnet" asks for nothing.
    const struct {
        const char* sign_in;
        bool signed_in;
        bool credentials_typed;
        int authorizations;
    } cases[] = {
        {"taxisnet", false, true, 1},
        {"authorization", false, false, 1},
        {"portal", false, false, 0},
        {"taxisnet", true, false, 0},  // the sign-in page shows the portal at once
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.sign_in) + (c.signed_in ? " (signed in)" : ""));
        // `lines` outlives a row: without this, said() in the "portal" row would still find the
        // authorization line written by the two rows before it.
        lines.clear();
        scenario({{"signIn", c.sign_in}}, c.signed_in);
        portal._login_to_driving_school(run, browser);

        EXPECT_NE(browser.current_url().find("/driving-school/home"), std::string::npos);
        const nlohmann::json done = record();
        if (c.credentials_typed) {
            EXPECT_EQ(done["taxisnetSignIns"],
                      nlohmann::json::parse(R"([{"username":"taxis-user","passwordTyped":true}])"));
            EXPECT_TRUE(said("Συμπλήρωση κωδικών στην επίσημη σελίδα Taxisnet…"));
        } else {
            EXPECT_FALSE(done.contains("taxisnetSignIns"));
        }
        // The count and the status line must agree: 1 authorization means the line was written, 0
        // means it was not. An absent count reads as 0.
        EXPECT_EQ(done.value("authorizations", 0), c.authorizations);
        EXPECT_EQ(said("Αποστολή εξουσιοδότησης Taxisnet…"), c.authorizations == 1);
    }
}

TEST_F(PortalSearch, SignInByHandIsAwaitedWithoutTypingTheCredentials) {
    scenario({{"signIn", "taxisnet"}, {"userSignsInAfter", 800}});
    run.fill_credentials = false;
    portal._login_to_driving_school(run, browser);

    EXPECT_TRUE(
        said("Συνδεθείτε χειροκίνητα στο Taxisnet για τη σχολή οδηγών. Η εφαρμογή περιμένει έως 5 λεπτά…"));
    EXPECT_FALSE(said("Συμπλήρωση κωδικών στην επίσημη σελίδα Taxisnet…"));
    const nlohmann::json done = record();
    // The fixture records "by-hand" for its own delayed sign-in, so "taxis-user" here would mean
    // that the run had typed the credentials.
    EXPECT_EQ(done["taxisnetSignIns"][0]["username"], "by-hand");
    EXPECT_EQ(done["authorizations"], 1);
    EXPECT_NE(browser.current_url().find("/driving-school/home"), std::string::npos);
}

TEST_F(PortalSearch, OneResultOpensTheRecordUnlessItShowsAnotherTaxNumber) {
    // The record found shows 111222333. An empty tax number gives nothing to compare and the same
    // number agrees, so both open the record unasked; 999888777 differs, and then the answer
    // decides.
    const struct {
        const char* tax_id;
        std::optional<bool> answer;  // asked only when the row shows another tax number
    } cases[] = {
        {"", std::nullopt},
        {"111222333", std::nullopt},
        {"999888777", true},
        {"999888777", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tax_id) + (c.answer ? (*c.answer ? " yes" : " no") : ""));
        prompts.clear();
        on_candidates();
        // The row has two bold links to the record and one to its history: one result.
        EXPECT_EQ(portal._apply_candidate_filter(run, browser, "Κωνσταντίνου").size(), 1u);
        if (c.answer) prompts.then(*c.answer);

        // _choose_candidate runs its own search, here with the surname unaccented, although the
        // portal writes it as Κωνσταντίνου.
        const bool opened = portal._choose_candidate(run, browser, "Κωνσταντινου", c.tax_id);
        EXPECT_EQ(opened, c.answer.value_or(true));
        // Compares two booleans: after a "no" the browser must not be on the record, in the other
        // rows it must be.
        EXPECT_EQ(browser.current_url() == record_url("1003"), opened);
        if (!c.answer) {
            EXPECT_TRUE(prompts.asked().empty());
            continue;
        }
        ASSERT_EQ(prompts.asked().size(), 1u);
        EXPECT_EQ(prompts.asked()[0].kind, "yes_no");
        EXPECT_EQ(prompts.asked()[0].title, "Έλεγχος μαθητή");
        EXPECT_EQ(prompts.asked()[0].message,
                  "Ο μαθητής που βρέθηκε (Κωνσταντίνου Μαρία 111222333 Ιστορικό) έχει άλλο Α.Φ.Μ. από αυτό του "
                  "PDF (999888777). Να γίνει η μεταφόρτωση σε αυτόν τον μαθητή;");
    }
}

TEST_F(PortalSearch, SameSurnameOffersTheRowsInTableOrder) {
    on_candidates();
    // The scripted answer is the option's value, the record's address, not its label. It is queued
    // first because the question is asked inside the call.
    prompts.then(record_url("1002"));
    // The tax number matches the second row, yet the user is still asked to choose between the
    // two.
    EXPECT_TRUE(portal._choose_candidate(run, browser, "Παπαδοπουλος", "987654321"));

    ASSERT_EQ(prompts.asked().size(), 1u);
    const auto& choice = prompts.asked()[0];
    EXPECT_EQ(choice.kind, "choice");
    EXPECT_EQ(choice.title, "Επιλογή μαθητή");
    EXPECT_EQ(choice.message, "Βρέθηκαν περισσότερες από μία εγγραφές. Επιλέξτε τον σωστό μαθητή:");
    ASSERT_EQ(choice.options.size(), 2u);
    // The rows' texts, with the tax numbers that tell the two apart.
    EXPECT_EQ(choice.options[0].label, "Παπαδόπουλος Γεώργιος 123456789 Ιστορικό");
    EXPECT_EQ(choice.options[0].value, record_url("1001"));
    EXPECT_EQ(choice.options[1].label, "Παπαδόπουλος Νικόλαος 987654321 Ιστορικό");
    EXPECT_EQ(choice.options[1].value, record_url("1002"));
    EXPECT_EQ(browser.current_url(), record_url("1002"));
}

TEST_F(PortalSearch, NoResultAsksForTheTaxNumberThenTwiceForATextAndFails) {
    on_candidates();
    // Answers are used in order: yes to searching by tax number, then two texts. With no result
    // after the second text the search gives up with the error.
    prompts.then(true);
    prompts.then(std::string("Άγνωστος"));
    prompts.then(std::string(" Κανένας "));
    EXPECT_EQ(failure_of([&] { portal._choose_candidate(run, browser, "Ανύπαρκτος", "555555555"); }),
              "Δεν βρέθηκε μαθητής με τα στοιχεία αναζήτησης.");

    const auto& asked = prompts.asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0].kind, "yes_no");
    EXPECT_EQ(
        asked[0].message,
        "Δεν βρέθηκε αποτέλεσμα με το επώνυμο. Στο PDF αναγνωρίστηκε το Α.Φ.Μ. 555555555. Θέλετε να γίνει "
        "αναζήτηση με αυτό;");
    EXPECT_EQ(asked[1].kind, "text");
    EXPECT_EQ(asked[1].title, "Δεν βρέθηκε μαθητής");
    // Each text question starts from the query that just failed: first the tax number, then
    // Άγνωστος.
    EXPECT_EQ(asked[1].initial, "555555555");
    EXPECT_EQ(asked[2].initial, "Άγνωστος");
    EXPECT_TRUE(said("Δοκιμή αναζήτησης με το επιβεβαιωμένο Α.Φ.Μ.…"));
    EXPECT_EQ(record()["searches"].back(), "Κανένας");

    // A cancelled new text ends the search without an error.
    prompts.then(false);
    // std::monostate stands for a cancelled question. The `false` before it declines the tax
    // number search, which leads straight to the text question.
    prompts.then(std::monostate{});
    EXPECT_FALSE(portal._choose_candidate(run, browser, "Ανύπαρκτος", "555555555"));
}

TEST_F(PortalSearch, QueryWithSpacesReachesTheAddressFormEncoded) {
    on_candidates({{"writesName", false}});
    const auto links = portal._apply_candidate_filter(run, browser, "  Μαυρομάτη Ζήση ");
    EXPECT_EQ(links.size(), 1u);
    const std::string address = browser.current_url();
    // The outer spaces are trimmed before encoding. Since form_encode builds the expected address
    // itself, the two checks below pin its form separately: upper-case percent escapes and "+" for
    // the inner space.
    EXPECT_EQ(address, server().url("/driving-school/candidates?name=" + form_encode("Μαυρομάτη Ζήση")));
    EXPECT_NE(address.find("%CE%9C"), std::string::npos);  // Μ in UTF-8
    EXPECT_NE(address.find('+'), std::string::npos);
}

TEST_F(PortalSearch, FieldThatIgnoresKeysTakesTheValueThroughTheNativeSetter) {
    on_candidates({{"blockTyping", true}});
    EXPECT_EQ(portal._apply_candidate_filter(run, browser, "Κωνσταντίνου").size(), 1u);
    EXPECT_EQ(record()["searches"].back(), "Κωνσταντίνου");
}

TEST_F(PortalSearch, DeadMenuEntryLeadsToTheCandidatesAddress) {
    on_candidates({{"deadMenu", true}});
    EXPECT_TRUE(said("Η αρχική επιλογή δεν ανταποκρίθηκε· νέα προσπάθεια…"));
    EXPECT_EQ(browser.current_url(), run.endpoints.DRIVING_SCHOOL_CANDIDATES_URL());
    // One click recorded: the second attempt goes to the address instead of clicking the menu
    // again.
    EXPECT_EQ(record()["menuClicks"].size(), 1u);
}

TEST_F(PortalSearch, SpinnerThatNeverLeavesDelaysTheResultsWithoutFailing) {
    on_candidates({{"stuckSpinner", true}});
    // Started after on_candidates(), so the time spent opening the list does not count towards the
    // 1.5 s.
    const auto start = Clock::now();
    EXPECT_EQ(portal._apply_candidate_filter(run, browser, "Κωνσταντίνου").size(), 1u);
    EXPECT_GE(seconds_since(start), 1.5);  // the whole busy limit of these tests
}

}  // namespace
}  // namespace pelora
