// The portal's rules that need no browser: filter addresses, attachment-type
// matching, and the confirmation of the search.
#include <gtest/gtest.h>

#include "driving_school/driving_school_portal.h"
#include "driving_school/portal_address.h"
#include "scripted_prompts.h"

namespace pelora {
namespace {

// A space becomes a plus sign, so a real plus must be written as %2B or decoding would turn it
// into a space.
TEST(PortalAddress, FormEncodingRoundTripsGreekTextWithSpaces) {
    // Each Greek letter is two bytes in UTF-8 and so gives two escapes: Μ becomes %CE%9C.
    EXPECT_EQ(form_encode("Μαυρομάτη Ζήση"),
              "%CE%9C%CE%B1%CF%85%CF%81%CE%BF%CE%BC%CE%AC%CF%84%CE%B7+%CE%96%CE%AE%CF%83%CE%B7");
    EXPECT_EQ(form_encode("a-b_c.d~e&f=g/h+i"), "a-b_c.d~e%26f%3Dg%2Fh%2Bi");
    for (const char* text : {"Μαυρομάτη Ζήση", "O'Neil & Co", "123456789", ""}) {
        EXPECT_EQ(form_decode(form_encode(text)), text);
    }
    EXPECT_EQ(form_decode("%ZZ%4"), "%ZZ%4");  // malformed escapes stay as they are
}

TEST(PortalAddress, LastNameValueOfTheQueryDecoded) {
    // When the name is repeated the last value wins, and a fragment such as #top is not part of
    // it. An empty value gives an empty string, which differs from nullopt for a missing name, and
    // surname must not match name.
    const struct {
        const char* address;
        std::optional<std::string> name;
    } cases[] = {
        {"https://p.example/driving-school/candidates?name=%CE%9C%CE%B1+%CE%96", "Μα Ζ"},
        {"https://p.example/driving-school/candidates?name=A%20B#top", "A B"},
        {"https://p.example/driving-school/candidates?name=first&page=2&name=second", "second"},
        {"https://p.example/driving-school/candidates?name=", ""},
        {"https://p.example/driving-school/candidates?surname=x", std::nullopt},
        {"https://p.example/driving-school/candidates", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(last_query_value(c.address, "name"), c.name) << c.address;
}

// The first two addresses keep their scheme, host and port, while path, query and fragment are
// replaced. A blank page and a bare path have no origin to keep, so the configured one is used,
// and its port 0 adds no port to the address.
TEST(PortalAddress, FilterAddressKeepsTheCurrentOriginOrUsesTheConfiguredOne) {
    const Endpoint portal{"https", "portal.example", 0};
    const struct {
        const char* current;
        const char* expected;
    } cases[] = {
        {"http://127.0.0.1:8080/driving-school/candidates?x=1#f",
         "http://127.0.0.1:8080/driving-school/candidates?name=A+B"},
        {"https://other.example/driving-school/home",
         "https://other.example/driving-school/candidates?name=A+B"},
        {"about:blank", "https://portal.example/driving-school/candidates?name=A+B"},
        {"/driving-school/candidates", "https://portal.example/driving-school/candidates?name=A+B"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(candidate_filter_address(c.current, portal, "/driving-school/candidates", "A B"),
                  c.expected)
            << c.current;
    }
}

TEST(AttachmentTypeRules, OnlyLettersAndDigitsOfTheFoldedTextCount) {
    const std::vector<std::string> options = {
        "Βεβαίωση παρακολούθησης θεωρητικών μαθημάτων Κ.Ο.Κ.",     // 0: theory
        "βεβαίωση   παρακολούθησης κ.ο.κ. (θεωρία)",               // 1: theory, small letters
        "ΒΕΒΑΙΩΣΗ ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ ΜΟΤΟ",                            // 2: theory, motorcycle
        "Βεβαίωση παρακολούθησης πρακτικών μαθημάτων επιβατικού",  // 3: practice
        "Βεβαίωση Παρακολούθησης Πρακτικής - Δίκυκλο",             // 4: practice, two-wheeler
        "Βεβαίωση παρακολούθησης πρακτικών",                       // 5: neither kind of vehicle
        "Ιατρική βεβαίωση",                                        // 6
    };
    // Dots, spacing and capitals make no difference: κ.ο.κ. and Κ.Ο.Κ. both count as κοκ.
    EXPECT_EQ(DrivingSchoolPortal::_matching_attachment_options(options, "theory"),
              (std::vector<std::size_t>{0, 1, 2}));
    // Option 5 speaks of practice but names no vehicle, so it is left out rather than offered as a
    // doubtful match.
    EXPECT_EQ(DrivingSchoolPortal::_matching_attachment_options(options, "practice"),
              (std::vector<std::size_t>{3, 4}));
    // A type other than theory is matched by the practice rules, so an unknown word gives the same
    // two options.
    EXPECT_EQ(DrivingSchoolPortal::_matching_attachment_options(options, "other"),
              (std::vector<std::size_t>{3, 4}));
    EXPECT_TRUE(DrivingSchoolPortal::_matching_attachment_options({}, "theory").empty());
}

class SearchConfirmation : public ::testing::Test {
protected:
    // Must stay above the run, which takes its callback from it: members are built in the order of
    // declaration.
    test::ScriptedPrompts prompts;
    PeloraAutomation run{"/tmp/doc.pdf", "", "", false, "Chrome", nullptr, prompts.callback()};
    DrivingSchoolPortal portal;
};

// The question starts with the surname as recognised, without an accent. The answer is used as
// typed, accent included, and loses only its outer spaces.
TEST_F(SearchConfirmation, TheConfirmedSurnameIsTrimmed) {
    prompts.then(std::string("  Νικολάου "));
    EXPECT_EQ(portal._confirm_candidate_search(run, {"Νικολαου", "123456789", "windows_ocr"}),
              (CandidateSearchRequest{"Νικολάου", "123456789"}));
    ASSERT_EQ(prompts.asked().size(), 1u);
    EXPECT_EQ(prompts.asked()[0].kind, "text");
    EXPECT_EQ(prompts.asked()[0].initial, "Νικολαου");
    // The message names the source of the surname, here OCR, so that the user knows to check the
    // spelling.
    EXPECT_NE(prompts.asked()[0].message.find("(με τοπικό ελληνικό OCR)"), std::string::npos);
}

// A single space counts as an empty surname after trimming, which leads to the second question. On
// a yes, the tax number fills both the search text and the tax number of the request.
TEST_F(SearchConfirmation, ClearedSurnameOffersTheTaxNumber) {
    prompts.then(std::string(" "));
    prompts.then(true);
    EXPECT_EQ(portal._confirm_candidate_search(run, {"", "123456789", "none"}),
              (CandidateSearchRequest{"123456789", "123456789"}));
    ASSERT_EQ(prompts.asked().size(), 2u);
    EXPECT_EQ(prompts.asked()[1].title, "Αναζήτηση με Α.Φ.Μ.");
    EXPECT_EQ(prompts.asked()[1].message,
              "Δεν αναγνωρίστηκε επώνυμο, αλλά αναγνωρίστηκε το Α.Φ.Μ. 123456789. Θέλετε να γίνει αναζήτηση "
              "με αυτό;");

    // Declined, with no tax number, or cancelled: no search.
    prompts.then(std::string(""));
    prompts.then(false);
    EXPECT_EQ(portal._confirm_candidate_search(run, {"", "123456789", "none"}), std::nullopt);
    // Without a tax number there is nothing to offer, so the empty answer ends the search after
    // one question.
    prompts.then(std::string(""));
    EXPECT_EQ(portal._confirm_candidate_search(run, {"", "", "none"}), std::nullopt);
    prompts.then(std::monostate{});
    EXPECT_EQ(portal._confirm_candidate_search(run, {"Νικολαου", "", "pdf_text"}), std::nullopt);
    // The first search asked two questions, the declined one two more, and the last two searches
    // one each: 2 + 2 + 1 + 1 = 6.
    EXPECT_EQ(prompts.asked().size(), 6u);
}

}  // namespace
}  // namespace pelora
