// Windows data protection for the current user: a round trip of a Greek JSON
// plaintext, the description kept in the blob, and damaged or foreign blobs
// refused with the stored-passwords message and the system error as the cause.
#include <windows.h>
// after windows.h
#include <wincrypt.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "app/errors.h"
#include "platform/data_protection/data_protection.h"
#include "windows_check.h"

using namespace pelora;
using namespace pelora_windows_check;

namespace {

const std::string UNPROTECT_FAILED = "Οι αποθηκευμένοι κωδικοί δεν μπόρεσαν να αποκρυπτογραφηθούν.";

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The text of the CredentialStoreError that unprotecting `blob` fails with, and
// whether a system error is attached as its cause.
std::string unprotect_failure(const Bytes& blob, bool& has_cause) {
    has_cause = false;
    try {
        _unprotect_for_current_windows_user(blob);
    } catch (const CredentialStoreError& failure) {
        try {
            std::rethrow_if_nested(failure);
        } catch (const std::system_error&) {
            has_cause = true;
        } catch (...) {
        }
        return failure.what();
    }
    return "(no failure)";
}

std::wstring description_of(const Bytes& blob) {
    Bytes copy = blob;
    DATA_BLOB input{static_cast<DWORD>(copy.size()), copy.data()};
    DATA_BLOB output{0, nullptr};
    LPWSTR description = nullptr;
    if (!CryptUnprotectData(&input, &description, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &output))
        return L"(unreadable)";
    std::wstring text = description ? description : L"";
    LocalFree(description);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return text;
}

}  // namespace

int main() {
    CHECK(ansi_code_page_is_western());
    const std::string plaintext = R"({"version":1,"username":"γιώργος","password":"Κωδικός «ΑΒΓ» 123 ✓"})";
    try {
        const Bytes blob = _protect_for_current_windows_user(bytes_of(plaintext));
        CHECK(!blob.empty());
        CHECK(std::search(blob.begin(), blob.end(), plaintext.begin(), plaintext.end()) == blob.end());
        CHECK(_unprotect_for_current_windows_user(blob) == bytes_of(plaintext));
        CHECK(description_of(blob) == L"PeloraPdfHelper Taxisnet credentials");

        // Damaged blobs: a changed byte in the sealed part, a cut, nothing at all, not a blob.
        Bytes changed = blob;
        changed[changed.size() - 8] ^= 0x5a;
        Bytes cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(blob.size() / 2));
        for (const Bytes& damaged : {changed, cut, Bytes{}, bytes_of(plaintext)}) {
            bool has_cause = false;
            CHECK(unprotect_failure(damaged, has_cause) == UNPROTECT_FAILED);
            CHECK(has_cause);
        }
    } catch (const std::exception& failure) {
        CHECK(!"unexpected exception");
        std::fprintf(stderr, "  %s\n", failure.what());
    }
    return finish("data_protection_windows_test");
}
