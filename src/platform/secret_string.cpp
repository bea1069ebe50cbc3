/*
 * Manages the one heap block behind a secret text. Assigning and appending get room from
 * reserve_exactly, which copies into a new block and lets wipe erase and free the old one. A
 * replaced text is erased before the new one is written, so no tail of a longer secret stays
 * behind a shorter one. Text pointing into the object's own block takes a separate path, since
 * erasing or freeing first would destroy the source.
 */
#include "platform/secret_string.h"

#include <algorithm>
#include <cstring>
#include <ostream>

#include "platform/secure_memory.h"

namespace pelora {

SecretString::SecretString(std::string&& text) {
    assign(text);
    secure_wipe(text);
}

void PrintTo(const SecretString& secret, std::ostream* out) {
    *out << std::string(secret.size(), '*');
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
    if (this != &other) {
        wipe();
        data_ = other.data_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    return *this;
}

void SecretString::reserve_exactly(std::size_t capacity) {
    // Allocated before anything is released, so a failed allocation leaves the old text intact.
    // The capacity must be at least size_.
    char* larger = new char[capacity + 1];
    if (size_ > 0) std::memcpy(larger, data_, size_);
    larger[size_] = '\0';
    const std::size_t size = size_;
    wipe();
    data_ = larger;
    size_ = size;
    capacity_ = capacity;
}

void SecretString::assign(std::string_view text) {
    if (data_ != nullptr && text.data() >= data_ && text.data() <= data_ + size_) {
        // Part of itself: moved to the front, the rest overwritten.
        std::memmove(data_, text.data(), text.size());
        // With capacity 8 and 3 characters kept, bytes 3 to 8 are zeroed, which also terminates
        // the text.
        secure_wipe(data_ + text.size(), capacity_ + 1 - text.size());
        size_ = text.size();
        return;
    }
    clear();
    if (data_ == nullptr || text.size() > capacity_) {
        wipe();
        reserve_exactly(text.size());
    }
    if (!text.empty()) std::memcpy(data_, text.data(), text.size());
    data_[text.size()] = '\0';
    size_ = text.size();
}

void SecretString::append(std::string_view text) {
    if (text.empty()) return;
    if (data_ == nullptr || size_ + text.size() > capacity_) {
        // Grown the way a std::string grows, so that appending char by char stays linear.
        const bool own = data_ != nullptr && text.data() >= data_ && text.data() <= data_ + size_;
        // Growing frees the block that text may point into, so its position is kept as an offset
        // and resolved in the new block.
        const std::size_t offset = own ? static_cast<std::size_t>(text.data() - data_) : 0;
        reserve_exactly(std::max(size_ + text.size(), capacity_ * 2));
        if (own) text = std::string_view(data_ + offset, text.size());
    }
    std::memmove(data_ + size_, text.data(), text.size());
    size_ += text.size();
    data_[size_] = '\0';
}

void SecretString::clear() noexcept {
    if (data_ == nullptr) return;
    // Zeroing the whole block also leaves a terminated, empty text.
    secure_wipe(data_, capacity_ + 1);
    size_ = 0;
}

void SecretString::wipe() noexcept {
    if (data_ != nullptr) {
        secure_wipe(data_, capacity_ + 1);
        delete[] data_;
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
}

}  // namespace pelora
