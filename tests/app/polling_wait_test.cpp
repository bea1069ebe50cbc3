/*
 * Checks when poll_until returns, tries again or gives up. It evaluates a callable at once and
 * then at intervals until the result counts as ready or the limit passes. The callables count
 * their own calls, so the tests can tell how often they were evaluated.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "app/polling_wait.h"

namespace pelora {
namespace {
using namespace std::chrono_literals;

struct NotFound : std::runtime_error {
    NotFound() : std::runtime_error("no such element") {}
};
struct Broken : std::runtime_error {
    Broken() : std::runtime_error("broken") {}
};

TEST(PollingWait, EvaluatesAtOnceWithoutSleeping) {
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    // The interval equals the limit of 5000 ms, so any sleep before the first evaluation would
    // break the one-second bound below. The value returned is the callable's own result, 1 * 7 =
    // 7.
    const int value = poll_until([&] { return ++calls * 7; }, Duration(5000), Duration(5000));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(calls, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

TEST(PollingWait, FalseAndEmptyResultsMeanNotYet) {
    int calls = 0;
    // An empty optional and an optional holding an empty vector both count as not ready; the third
    // call ends the wait.
    auto result = poll_until(
        [&]() -> std::optional<std::vector<int>> {
            ++calls;
            if (calls == 1) return std::nullopt;
            if (calls == 2) return std::vector<int>{};
            return std::vector<int>{1, 2};
        },
        Duration(2000), Duration(1));
    EXPECT_EQ(result, (std::vector<int>{1, 2}));
    EXPECT_EQ(calls, 3);

    calls = 0;
    EXPECT_TRUE(poll_until([&] { return ++calls == 3; }, Duration(2000), Duration(1)));
    EXPECT_EQ(calls, 3);
}

TEST(PollingWait, NotYetErrorIsRetriedOtherErrorsEndTheWait) {
    int calls = 0;
    // The template argument names the exception type that means "try again".
    const bool found = poll_until<NotFound>(
        [&] {
            if (++calls < 3) throw NotFound();
            return true;
        },
        Duration(2000), Duration(1));
    EXPECT_TRUE(found);
    EXPECT_EQ(calls, 3);

    calls = 0;
    EXPECT_THROW(poll_until<NotFound>(
                     [&]() -> bool {
                         ++calls;
                         throw Broken();
                     },
                     Duration(2000), Duration(1)),
                 Broken);
    // One call shows that the other exception passed straight through without a retry.
    EXPECT_EQ(calls, 1);

    // Without a NotYet type every error ends the wait.
    EXPECT_THROW(poll_until([]() -> bool { throw NotFound(); }, Duration(2000), Duration(1)), NotFound);
}

TEST(PollingWait, TimesOutAfterTheLimitHavingSleptBetweenEvaluations) {
    int calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(poll_until<NotFound>(
                     [&]() -> bool {
                         ++calls;
                         throw NotFound();
                     },
                     Duration(200), Duration(50)),
                 WaitTimeoutError);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, 200ms);
    EXPECT_LT(elapsed, 2s);
    // With 50 ms between evaluations, 200 ms leaves room for about five, at 0, 50, 100, 150 and
    // 200 ms. The lower bound of three allows for a slow machine.
    EXPECT_GE(calls, 3);
    EXPECT_LE(calls, 5);
}

}  // namespace
}  // namespace pelora
