// Built with the program's manifest: Windows must give it the UTF-8 code page.
#include "windows_check.h"

int main() {
    std::printf("ANSI code page with the manifest %u\n", GetACP());
    CHECK(GetACP() == CP_UTF8);
    return pelora_windows_check::finish("utf8_manifest_windows_test");
}
