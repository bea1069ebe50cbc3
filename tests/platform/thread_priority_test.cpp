/*
 * Checks that a lowered priority reaches the threads started afterwards and the async helper, but
 * not the test's own thread. The lowering is done in short-lived threads, so the test's thread is
 * never changed.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

namespace pelora {
namespace {

// On Linux the nice value belongs to a single thread, and passing a thread id here reads that
// thread's value.
int nice_of_this_thread() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

TEST(ThreadPriority, LowersTheCallingThreadAndWhatItStartsButNotTheOthers) {
    const int before = nice_of_this_thread();
    int lowered = 0;
    int started_afterwards = 0;
    std::thread([&] {
        lower_this_thread_priority();
        lowered = nice_of_this_thread();
        std::thread([&] { started_afterwards = nice_of_this_thread(); }).join();
    }).join();
    // A higher nice value means a lower priority: a start at 0 becomes 10, while a start at 15
    // stays 15.
    EXPECT_EQ(lowered, std::max(before, 10));
    EXPECT_EQ(started_afterwards, lowered);
    int through_helper = 0;
    std::thread([&] {
        lower_this_thread_priority();
        through_helper = async_at_caller_priority(nice_of_this_thread).get();
    }).join();
    EXPECT_EQ(through_helper, lowered);
    // The window's thread (here: the test's) keeps its priority.
    EXPECT_EQ(nice_of_this_thread(), before);
}

}  // namespace
}  // namespace pelora
