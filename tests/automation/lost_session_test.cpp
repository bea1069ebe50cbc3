// A browser that has gone ends every wait of every run at once, whatever the
// wait's own limit, and no question follows; and a wait for a person lets a
// passing browser error go. The stand-in driver (fake_webdriver.cpp) plays the
// lost session in each of its forms.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>

#include "app/errors.h"
#include "app/paths.h"
#include "automation/page_toolkit.h"
#include "automation/pelora_automation.h"
#include "eparavolo/eparavolo_workflow.h"
#include "fake_webdriver.h"
#include "isolated_home.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Limits far beyond the test's patience: only a wait that gives up at once passes.
Timeouts long_limits() {
    // Raises eight limits to 60 seconds, while the test allows 2. A wait that merely runs out is
    // therefore clearly told apart from one that ends on the lost session.
    Timeouts limits;
    for (Duration* limit : {&limits.default_timeout, &limits.manual_login, &limits.otp, &limits.download,
                            &limits.taxisnet_cookie_wait, &limits.eparavolo_timeout, &limits.eparavolo_manual,
                            &limits.eparavolo_download}) {
        *limit = seconds(60);
    }
    return limits;
}

// One way of waiting, behind a common signature so that the test can loop over them. Each entry
// uses whichever of the run, the fee workflow and the session it needs.
struct WaitKind {
    const char* name;
    std::function<void(PeloraAutomation&, EParavoloWorkflow&, WebDriver&)> wait;
};

const WaitKind WAIT_KINDS[] = {
    {"an element of the page",
     [](PeloraAutomation& run, EParavoloWorkflow&, WebDriver& session) {
         run._wait_unique(session, By::id, "anything", std::nullopt, "x");
     }},
    {"a sign-in by hand",
     [](PeloraAutomation& run, EParavoloWorkflow&, WebDriver& session) {
         // Changes only this run; the test makes a new one for each combination, so the setting
         // does not reach the next entry.
         run.fill_credentials = false;
         run._authorize(session);
     }},
    {"the SMS code",
     [](PeloraAutomation& run, EParavoloWorkflow&, WebDriver& session) { run._save_verified_pdf(session); }},
    {"the cookie notice",
     [](PeloraAutomation& run, EParavoloWorkflow&, WebDriver& session) {
         run._dismiss_cookie_notice(session, run.timeouts.taxisnet_cookie_wait);
     }},
    {"the page after the authorization",
     [](PeloraAutomation& run, EParavoloWorkflow&, WebDriver& session) { run._advance_to_upload(session); }},
    {"the certified download", [](PeloraAutomation& run, EParavoloWorkflow&,
                                  WebDriver&) { run._wait_for_download(run._download_snapshot()); }},
    {"the fee captcha", [](PeloraAutomation&, EParavoloWorkflow& fee,
                           WebDriver&) { fee._finish_after_manual_captcha(fee.driver); }},
    {"the fee code lookup",
     [](PeloraAutomation&, EParavoloWorkflow& fee, WebDriver&) { fee._choose_by_code(); }},
    {"the fee lists", [](PeloraAutomation&, EParavoloWorkflow& fee,
                         WebDriver&) { fee._wait_for_stable_options("foreasId", "Φορέας"); }},
    {"the fee download", [](PeloraAutomation&, EParavoloWorkflow& fee,
                            WebDriver&) { fee._wait_for_pdf_download(fee._download_snapshot()); }},
};

struct LostForm {
    const char* name;
    Json faults;
    bool kill_driver = false;
};

// The first two forms have a living driver that answers with an error. In the third nothing
// answers at all, so the loss has to be recognised from the failed connection.
const LostForm LOST_FORMS[] = {
    {"browser closed", Json{{"lost", "invalid session id"}}},
    {"last window closed", Json{{"lost", "no such window"}}},
    {"driver ended", Json::object(), true},
};

// Tries every wait with every form of loss, 10 by 3, each with its own driver session, since a
// lost one cannot be used again.
TEST(LostSession, EndsEveryWaitAtOnceWithoutAQuestion) {
    for (const WaitKind& kind : WAIT_KINDS) {
        for (const LostForm& form : LOST_FORMS) {
            const std::string label = std::string(kind.name) + ", " + form.name;
            auto session = test::start_fake_session(form.faults);
            // SIGKILL cannot be caught, so the driver gets no chance to answer or close its side
            // in order.
            if (form.kill_driver) ::kill(static_cast<pid_t>(session->driver_process_id()), SIGKILL);
            std::vector<std::string> questions;
            const PromptCallback prompt = [&](const std::shared_ptr<UiPrompt>& question) -> PromptResponse {
                // Questions are recorded instead of failing on the spot, so the check below can
                // show that the user was asked nothing.
                questions.push_back(question->title);
                return std::monostate{};
            };
            PeloraAutomation run("/tmp/doc.pdf", "user", "secret", true, "Chrome", nullptr, prompt,
                                 default_service_endpoints(), long_limits());
            // The run and the fee workflow share one session, set directly without starting a
            // browser, so either kind of wait meets the same loss.
            run.driver = session;
            EParavoloWorkflow fee(EParavoloProfile{"p", "123456789", "Α", "Β", "Γ"}, "12", "Chrome", nullptr,
                                  prompt, default_service_endpoints(), long_limits());
            fee.driver = session;

            const auto start = Clock::now();
            EXPECT_THROW(kind.wait(run, fee, *session), SessionLostError) << label;
            // The label names the wait and the form, the only way to tell which of the 30
            // combinations failed.
            EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0) << label;
            EXPECT_TRUE(questions.empty()) << label;
            session->quit();
        }
    }
}

TEST(LostSession, ATabClosedBesideAnOpenWindowIsAnOrdinaryError) {
    // The same driver error as in "last window closed", but with one window left the browser is
    // still there.
    auto session = test::start_fake_session({{"lost", "no such window"}, {"windows_left", 1}});
    EXPECT_THROW(session->current_url(), WebDriverError);
    session->quit();
}

// The fake session gives a set number of errors, and the kind of exception shows how the wait took
// them: a timeout means they were let go, a browser error that they ended it.
TEST(PersonWait, LetsAPassingBrowserErrorGoAndEndsOnALastingOne) {
    const struct {
        const char* wait;
        int glitches;
        bool ends_with_browser_error;
    } cases[] = {
        {"person", 3, false},  // let go; the wait then runs to its limit
        {"person", 20, true},
        {"page", 1, true},
    };
    for (const auto& c : cases) {
        auto session = test::start_fake_session({{"glitches", c.glitches}});
        // The element is never expected to turn up, so a wait that survives the errors can end
        // only at its limit.
        const auto look = [&] { return session->find_elements(By::id, "save"); };
        const auto wait = [&] {
            if (std::string(c.wait) == "person") {
                // With a look every 0.05 s, 3 errors pass in about 0.15 s and 20 in about 1 s.
                // Both fit in the 1.5 s limit, so a wait that forgave all 20 would end in a
                // timeout instead.
                wait_for_person(look, seconds(1.5), seconds(0.05));
            } else {
                // A wait on the page has no such patience: a single error is enough to end it.
                wait_on_page(look, seconds(1.5), seconds(0.05), nullptr);
            }
        };
        if (c.ends_with_browser_error) {
            EXPECT_THROW(wait(), WebDriverError) << c.wait << c.glitches;
        } else {
            EXPECT_THROW(wait(), WaitTimeoutError) << c.wait << c.glitches;
        }
        session->quit();
    }
}

}  // namespace
}  // namespace pelora
