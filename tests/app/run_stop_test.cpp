/*
 * Checks how a stop requested on a RunStop reaches the code that is running. RunStopScope makes
 * the stop current, poll_until and run_pause then end with RunStoppedError, and the interrupter
 * callback is told of it. A HoldBack delays all of this until it is destroyed.
 */
#include "app/run_stop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "app/polling_wait.h"

namespace pelora {
namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(RunStop, EndsAWaitAndAPauseOfTheRunAtOnce) {
    for (const bool pause : {false, true}) {
        RunStop stop;
        std::vector<bool> interrupted;
        stop.set_interrupter([&](bool on) { interrupted.push_back(on); });
        std::thread stopper([&] {
            // The request comes 200 ms into a pause of 60 s or a poll interval of 10 s, so an end
            // within two seconds shows that the sleep itself was cut short.
            std::this_thread::sleep_for(200ms);
            stop.request();
        });
        const auto start = Clock::now();
        {
            const RunStopScope scope(&stop);
            if (pause) {
                EXPECT_THROW(run_pause(seconds(60)), RunStoppedError);
            } else {
                EXPECT_THROW(poll_until([] { return false; }, seconds(60), seconds(10)), RunStoppedError);
            }
        }
        // The join comes before the vector is read, because it is shared with the stopper thread
        // without a lock.
        stopper.join();
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
        EXPECT_EQ(interrupted, std::vector<bool>{true});
        // Releasing calls the interrupter with false, which undoes the earlier true.
        stop.release_interrupter();
        EXPECT_EQ(interrupted, (std::vector<bool>{true, false}));
        EXPECT_EQ(current_run_stop(), nullptr);
    }
}

TEST(RunStop, AHeldBackStopTakesEffectOnlyAfterTheFinalActionWasRead) {
    RunStop stop;
    int interruptions = 0;
    stop.set_interrupter([&](bool on) { interruptions += on ? 1 : 0; });
    const RunStopScope scope(&stop);
    {
        // While this object lives, a request is only remembered: the interrupter is not called,
        // and neither poll_until nor throw_if_stopped throws.
        const RunStop::HoldBack final_action(&stop);
        stop.request();
        EXPECT_EQ(interruptions, 0);
        EXPECT_TRUE(poll_until([] { return true; }, seconds(1), seconds(0.01)));  // the result is read
        EXPECT_NO_THROW(stop.throw_if_stopped());
    }
    EXPECT_EQ(interruptions, 1);
    EXPECT_THROW(stop.throw_if_stopped(), RunStoppedError);
    // A final action is not sent once the stop has taken effect.
    EXPECT_THROW(RunStop::HoldBack{&stop}, RunStoppedError);
    // The text passed in is added after the fixed first sentence.
    EXPECT_EQ(std::string(RunStoppedError("Το αρχείο στάλθηκε.").what()),
              "Η διαδικασία διακόπηκε από τον χρήστη. Το αρχείο στάλθηκε.");
}

}  // namespace
}  // namespace pelora
