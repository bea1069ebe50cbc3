/*
 * Checks the question that a worker thread puts to the GUI. The worker sends a UiPrompt through
 * the event queue and blocks in wait() until the other side calls complete(). The prompt is shared
 * by both threads, and only the first answer counts.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "app/ui_prompt.h"
#include "app/worker_event.h"

namespace pelora {
namespace {

using Event = WorkerEvent<std::string, std::shared_ptr<UiPrompt>>;

TEST(UiPrompt, AnsweredAcrossThreadsExactlyOnce) {
    EventQueue<Event> events;
    // The worker writes this, and it is read only after the join, so it needs no lock.
    PromptResponse seen_by_worker;

    // The worker posts a question and blocks until the GUI side answers it.
    std::thread worker([&] {
        events.put(Event{"status", std::string("Ερώτηση…")});
        auto prompt = std::make_shared<UiPrompt>("choice", "Τίτλος", "Διαλέξτε",
                                                 std::vector<PromptOption>{{"Θεωρία", "theory"}, {"Πρακτική", "practice"}});
        events.put(Event{"prompt", prompt});
        seen_by_worker = prompt->wait();
    });

    // The "GUI thread": drain in order until the prompt arrives.
    std::vector<std::string> kinds;
    std::shared_ptr<UiPrompt> prompt;
    while (!prompt) {
        // The inner loop takes whatever is queued in order, and the outer one comes back until the
        // prompt has arrived, because try_get returns nothing while the queue is empty.
        while (auto event = events.try_get()) {
            kinds.push_back(event->kind);
            if (event->kind == "prompt") prompt = std::get<std::shared_ptr<UiPrompt>>(event->payload);
        }
        std::this_thread::yield();
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"status", "prompt"}));
    EXPECT_FALSE(prompt->completed());
    // The second option answers with its value "practice", not with the label shown.
    prompt->complete(prompt->options.at(1).value);
    prompt->complete(std::string("ignored"));  // one-shot
    worker.join();

    EXPECT_EQ(std::get<std::string>(seen_by_worker), "practice");
    EXPECT_TRUE(prompt->completed());
    EXPECT_TRUE(events.empty());
}

TEST(UiPrompt, CancelledAnswerIsNone) {
    UiPrompt prompt("text", "Τίτλος", "Κείμενο", {}, "αρχικό");
    EXPECT_EQ(prompt.initial, "αρχικό");
    // The answer is given before wait() is called on the same thread, so wait() must return at
    // once for a completed prompt. An empty monostate stands for a cancelled question.
    prompt.complete(std::monostate{});
    EXPECT_TRUE(std::holds_alternative<std::monostate>(prompt.wait()));
}

}  // namespace
}  // namespace pelora
