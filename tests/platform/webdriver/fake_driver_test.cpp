// The WebDriver client against a driver that hangs, crashes, answers oddly or
// will not end (fake_webdriver.cpp): every such fault must reach the caller as
// a typed error, in bounded time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <future>
#include <thread>

#include "fake_webdriver.h"
#include "isolated_home.h"
#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The steady clock does not jump when the system time is set, so the time limits in these tests
// hold.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(FakeDriver, QuitInterruptsACommandInFlightAndItsCallerGetsAConnectionError) {
    // The script never returns and the driver would only end the session after it.
    auto session = test::start_fake_session({{"hang", "/execute/sync"}, {"hang_delete", true}});
    // The outcome comes back as text, so an unexpected error shows its message in the comparison.
    // The future is declared after the session and so destroyed before it, which matters because
    // its thread uses the session by reference and the destructor waits for that thread.
    auto hung = std::async(std::launch::async, [&]() -> std::string {
        try {
            session->execute_script("return new Promise(() => {});", Json::array());
            return "returned";
        } catch (const DriverConnectionError&) {
            return "DriverConnectionError";
        } catch (const std::exception& error) {
            return error.what();
        }
    });
    std::this_thread::sleep_for(300ms);  // the command is on its way
    const auto start = Clock::now();
    session->quit();
    const double quit_seconds = seconds_since(start);
    ASSERT_EQ(hung.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(hung.get(), "DriverConnectionError");
    EXPECT_LT(quit_seconds, 5.0);
    EXPECT_THROW(session->current_url(), DriverConnectionError);
}

TEST(FakeDriver, AStopCutsTheCommandInFlightShortAndTheSessionAnswersAgainAfterIt) {
    // Only the script hangs here; the fake driver still answers other commands meanwhile, which is
    // what lets the session be used again below.
    auto session = test::start_fake_session({{"hang", "/execute/sync"}});
    auto hung = std::async(std::launch::async, [&]() -> std::string {
        try {
            session->execute_script("return new Promise(() => {});", Json::array());
            return "returned";
        } catch (const CommandInterruptedError&) {
            return "CommandInterruptedError";
        } catch (const std::exception& error) {
            return error.what();
        }
    });
    std::this_thread::sleep_for(300ms);  // the command is on its way
    // The interruption is a lasting state: it ends the running command and refuses new ones until
    // it is switched off with false.
    session->interrupt_commands(true);
    ASSERT_EQ(hung.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(hung.get(), "CommandInterruptedError");
    EXPECT_THROW(session->current_url(), CommandInterruptedError);  // none sent meanwhile
    session->interrupt_commands(false);
    EXPECT_EQ(session->current_url(), "about:blank");  // the session stays usable
    const auto start = Clock::now();
    session->quit();
    EXPECT_LT(seconds_since(start), 25.0);
}

TEST(FakeDriver, CrashedAndOddDriversGiveTypedErrors) {
    // The crash exits before answering, not_json sends an HTML page with status 502, and
    // bare_error sends status 500 with an empty object. The first two count as a lost connection.
    // In the third the driver still speaks JSON but names no error, so the general code is
    // expected.
    const struct {
        const char* fault;
        const char* code;  // of the error that get() gives
    } cases[] = {
        {"crash", "driver connection lost"},
        {"not_json", "driver connection lost"},
        {"bare_error", "unknown error"},
    };
    for (const auto& c : cases) {
        auto session = test::start_fake_session({{c.fault, "/url"}});
        try {
            // The fake driver opens no page, so the address is never visited and only the path of
            // the command matters.
            session->get("http://127.0.0.1:1/");
            ADD_FAILURE() << c.fault << ": no error";
        } catch (const WebDriverError& error) {
            EXPECT_EQ(error.code(), c.code) << c.fault << ": " << error.what();
        } catch (const SessionLostError& error) {
            EXPECT_EQ(error.code(), c.code) << c.fault << ": " << error.what();
        }
        // Quitting must also work after the fault, even when the driver process is already gone.
        session->quit();
    }

    // A driver that has died refuses the next command at once.
    auto session = test::start_fake_session({{"crash", "/url"}});
    EXPECT_THROW(session->get("http://127.0.0.1:1/"), DriverConnectionError);
    const auto start = Clock::now();
    EXPECT_THROW(session->execute_script("return 1;", Json::array()), DriverConnectionError);
    EXPECT_LT(seconds_since(start), 3.0);
    session->quit();
}

TEST(FakeDriver, TypedTextNeverReachesTheErrorText) {
    auto session = test::start_fake_session({{"echo_typed_text", true}});
    const std::string secret = "Μυστικό-κλειδί-42";
    try {
        // The fake driver refuses with "File not found : " followed by the typed text, so the
        // secret really is in its answer. The client has to keep the error code but leave that
        // text out.
        session->element_send_keys("field-1", secret);
        ADD_FAILURE() << "the driver refused nothing";
    } catch (const WebDriverError& error) {
        EXPECT_EQ(error.code(), "invalid argument");
        EXPECT_EQ(std::string(error.what()).find("κλειδί"), std::string::npos) << error.what();
    }
    session->quit();
}

// These tests start the driver process directly, without a session, because the faults they need
// are chosen on its command line.
class StoppingTheDriver : public ::testing::Test {
protected:
    test::TemporaryDirectory folder{"fake-driver"};

    DriverProcess start(const std::vector<std::string>& arguments) {
        return DriverProcess(test::fake_webdriver_executable(), arguments, folder / "driver.log",
                             seconds(20));
    }
};

TEST_F(StoppingTheDriver, ZombiesOfItsGroupDoNotCountAsRunning) {
    // Orphans come to this process, which does not collect them: the driver's
    // ended children stay behind as zombies of its group.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    DriverProcess driver = start({"--port=0", "--zombie-children=3"});
    const auto start_time = Clock::now();
    driver.stop(seconds(10));
    // Zombies still belong to their process group, so a stop that waited for the group to vanish
    // would use up its full ten seconds. The limit of five tells the two apart.
    EXPECT_LT(seconds_since(start_time), 5.0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    // The leftover zombies are collected so that later tests do not inherit them. WNOHANG keeps
    // the loop from blocking: it ends when no child has exited or none is left.
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

TEST_F(StoppingTheDriver, ADriverThatIgnoresTheRequestIsKilledAfterTheGrace) {
    DriverProcess driver = start({"--port=0", "--ignore-sigterm"});
    // The pid is noted before the stop, so the last check does not depend on what the object
    // reports afterwards.
    const long pid = driver.pid();
    const auto start_time = Clock::now();
    driver.stop(seconds(1));
    const double elapsed = seconds_since(start_time);
    // The lower bound shows that the driver was given its full second of grace, the upper one that
    // it was then killed and not waited for.
    EXPECT_GE(elapsed, 1.0);
    EXPECT_LT(elapsed, 5.0);
    EXPECT_FALSE(process_running(pid));
}

}  // namespace
}  // namespace pelora
