#pragma once
// A text that holds a secret (a password). Its characters are always in a
// block of their own on the heap, never inside the object as a short
// std::string keeps them: moving one hands the block over and leaves nothing
// behind, and every block it lets go of is wiped first. Copies are made only
// where asked for, and each is wiped the same way.
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace pelora {

class SecretString {
public:
    SecretString() noexcept = default;
    explicit SecretString(std::string_view text) { assign(text); }
    // From a text typed or read: copied into a block of its own. The second
    // form also wipes the text it was given.
    SecretString(const char* text) { assign(text); }  // NOLINT: a literal is no secret
    SecretString(const std::string& text) { assign(text); }  // NOLINT
    SecretString(std::string&& text);                        // NOLINT
    SecretString(const SecretString& other) { assign(other.view()); }
    SecretString(SecretString&& other) noexcept
        : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
        other.data_ = nullptr;
        other.size_ = other.capacity_ = 0;
    }
    SecretString& operator=(const SecretString& other) {
        if (this != &other) assign(other.view());
        return *this;
    }
    SecretString& operator=(SecretString&& other) noexcept;
    ~SecretString() { wipe(); }

    // The text replaced; a block too small is wiped and given back first.
    void assign(std::string_view text);
    void append(std::string_view text);
    // Overwritten and emptied; the block is kept for what comes next.
    void clear() noexcept;
    // Overwritten, emptied and the block given back.
    void wipe() noexcept;

    std::string_view view() const noexcept { return {data_ == nullptr ? "" : data_, size_}; }
    operator std::string_view() const noexcept { return view(); }  // NOLINT: read like a text
    const char* data() const noexcept { return data_ == nullptr ? "" : data_; }
    const char* c_str() const noexcept { return data(); }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }

    friend bool operator==(const SecretString& a, const SecretString& b) noexcept { return a.view() == b.view(); }
    friend bool operator==(const SecretString& a, std::string_view b) noexcept { return a.view() == b; }
    friend bool operator==(const SecretString& a, const std::string& b) noexcept { return a.view() == b; }
    friend bool operator==(const SecretString& a, const char* b) noexcept { return a.view() == b; }
    // Test failures print stars instead of the secret.
    friend void PrintTo(const SecretString& secret, std::ostream* out);

private:
    void reserve_exactly(std::size_t capacity);

    char* data_ = nullptr;  // size_ characters and a NUL, in capacity_ + 1 bytes
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The secret overwritten and its block given back.
inline void secure_wipe(SecretString& secret) noexcept { secret.wipe(); }

}  // namespace pelora
