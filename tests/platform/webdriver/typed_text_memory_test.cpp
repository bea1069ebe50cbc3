// Typed text (a password sent to a field) must not linger in freed heap
// blocks of this program. This program replaces operator new and delete: while
// a test watches, every block is searched for the text when it is released.
// (libcurl's own buffers use malloc and are not watched.)
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "fake_webdriver.h"
#include "platform/webdriver/webdriver_errors.h"

namespace {

std::atomic<const std::string*> watched_text{nullptr};
std::atomic<int> freed_copies{0};

void note_release(void* block) {
    const std::string* text = watched_text.load();
    if (block == nullptr || text == nullptr || text->empty()) return;
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, text->data(), text->size()) != nullptr) ++freed_copies;
}

void* allocate(std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete[](void* block) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    note_release(block);
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    note_release(block);
    std::free(block);
}

namespace pelora {
namespace {

// The freed copies of `text` that sending it to a field leaves behind.
int freed_copies_of_sending(RemoteWebDriver& session, const std::string& text) {
    freed_copies = 0;
    watched_text = &text;
    try {
        session.element_send_keys("field-1", text);
    } catch (const WebDriverError&) {
    }
    watched_text = nullptr;
    return freed_copies.load();
}

TEST(TypedTextMemory, TheWatchSeesACopyThatIsFreedUnwiped) {
    const std::string text = "Κωδικός-που-δεν-σβήστηκε";
    freed_copies = 0;
    watched_text = &text;
    delete new std::string(text);
    watched_text = nullptr;
    EXPECT_EQ(freed_copies.load(), 1);
}

TEST(TypedTextMemory, SendingKeysLeavesNoFreedCopyOfTheText) {
    auto session = test::start_fake_session();
    // Long enough that buffers grow while it is serialised and received.
    std::string password = "Κωδικός-με-ελληνικά ";
    while (password.size() < 3000) password += "μυστικό-" + std::to_string(password.size()) + ' ';
    EXPECT_EQ(freed_copies_of_sending(*session, password), 0);
    EXPECT_EQ(freed_copies_of_sending(*session, "Short-1"), 0);
    session->quit();
}

}  // namespace
}  // namespace pelora
