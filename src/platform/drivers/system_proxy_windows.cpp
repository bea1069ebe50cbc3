// Windows: the proxy of the user's Internet settings, as WinHTTP reads them.
#include <windows.h>
#include <winhttp.h>

#include <cstdlib>
#include <filesystem>

#include "app/path_text.h"
#include "platform/drivers/system_proxy.h"

namespace pelora {

namespace {

// Takes a string WinHTTP allocated: its UTF-8 text, and the memory freed.
std::string taken(LPWSTR text) {
    if (text == nullptr) return {};
    std::string utf8 = path_to_utf8(std::filesystem::path(std::wstring(text)));
    GlobalFree(text);
    return utf8;
}

bool variable_set(const wchar_t* name) {
    const wchar_t* value = _wgetenv(name);
    return value != nullptr && *value != L'\0';
}

}  // namespace

std::optional<SystemProxy> system_https_proxy() {
    // A proxy variable of libcurl's own wins; libcurl reads it by itself.
    for (const wchar_t* name : {L"https_proxy", L"HTTPS_PROXY", L"all_proxy", L"ALL_PROXY"}) {
        if (variable_set(name)) return std::nullopt;
    }
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) return std::nullopt;
    taken(config.lpszAutoConfigUrl);  // a script's proxy is not evaluated here
    const std::string proxies = taken(config.lpszProxy);
    const std::string bypass = taken(config.lpszProxyBypass);
    return proxy_from_windows_lists(proxies, bypass);
}

}  // namespace pelora
