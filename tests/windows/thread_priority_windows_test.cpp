// Thread priorities on Windows: a thread starts at normal priority whatever
// its creator's, so a lowered backup job must start its helper threads
// through async_at_caller_priority for them to stay lowered too.
#include <thread>

#include "platform/thread_priority.h"
#include "windows_check.h"

using namespace pelora;
using namespace pelora_windows_check;

namespace {

int priority_of_this_thread() { return GetThreadPriority(GetCurrentThread()); }

}  // namespace

int main() {
    int lowered = 0, plain_thread = 0, through_helper = 0, helper_of_helper = 0;
    std::thread([&] {
        lower_this_thread_priority();
        lowered = priority_of_this_thread();
        std::thread([&] { plain_thread = priority_of_this_thread(); }).join();
        through_helper = async_at_caller_priority([&] {
                             helper_of_helper = async_at_caller_priority(priority_of_this_thread).get();
                             return priority_of_this_thread();
                         }).get();
    }).join();
    std::printf("lowered %d, plain thread %d, through the helper %d and %d\n", lowered, plain_thread,
                through_helper, helper_of_helper);
    CHECK(lowered == THREAD_PRIORITY_BELOW_NORMAL);
    // What the helper is for: Windows gives a new thread normal priority.
    CHECK(plain_thread == THREAD_PRIORITY_NORMAL);
    CHECK(through_helper == THREAD_PRIORITY_BELOW_NORMAL);
    CHECK(helper_of_helper == THREAD_PRIORITY_BELOW_NORMAL);
    // The starting thread (the window's, here the program's) keeps its own.
    CHECK(priority_of_this_thread() == THREAD_PRIORITY_NORMAL);
    return finish("thread_priority_windows_test");
}
