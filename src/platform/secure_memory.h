#pragma once
// Wiping working copies of secrets (passwords, keys, decrypted payloads) before
// their memory is released, so that they do not linger in freed heap blocks.
#include <cstdint>
#include <string>
#include <vector>

namespace pelora {

void secure_wipe(void* data, std::size_t size);
void secure_wipe(std::string& secret);                // contents overwritten, then cleared
void secure_wipe(std::vector<std::uint8_t>& secret);  // contents overwritten, then cleared

// Owns a secret and wipes it when it goes out of scope.
template <class Secret>
class WipedOnExit {
public:
    explicit WipedOnExit(Secret& secret) : secret_(secret) {}
    ~WipedOnExit() { secure_wipe(secret_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    Secret& secret_;
};

}  // namespace pelora
