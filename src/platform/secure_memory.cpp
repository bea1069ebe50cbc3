#include "platform/secure_memory.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <openssl/crypto.h>
#endif

namespace pelora {

void secure_wipe(void* data, std::size_t size) {
    if (data == nullptr || size == 0) return;
#ifdef _WIN32
    SecureZeroMemory(data, size);  // never optimised away, and needs no library beyond Windows
#else
    OPENSSL_cleanse(data, size);
#endif
}

void secure_wipe(std::string& secret) {
    // The whole capacity: a shorter string may have left older bytes behind.
    secret.resize(secret.capacity());
    secure_wipe(secret.data(), secret.size());
    secret.clear();
}

void secure_wipe(std::vector<std::uint8_t>& secret) {
    secret.resize(secret.capacity());
    secure_wipe(secret.data(), secret.size());
    secret.clear();
}

}  // namespace pelora
