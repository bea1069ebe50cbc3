/*
 * Turns Windows' proxy and bypass lists into the single proxy and the comma-separated host list
 * that libcurl takes. Both lists are split by the same helper, and no system setting is read here.
 */
#include "platform/drivers/system_proxy.h"

#include <vector>

namespace pelora {

namespace {

std::vector<std::string> entries(const std::string& list) {
    std::vector<std::string> found;
    std::string current;
    // The added semicolon closes the last entry; separators in a row yield no empty entries.
    for (const char c : list + ";") {
        if (c == ';' || c == ' ' || c == '\t') {
            if (!current.empty()) found.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    return found;
}

}  // namespace

std::optional<SystemProxy> proxy_from_windows_lists(const std::string& proxies, const std::string& bypass) {
    std::string for_https;
    std::string for_all;
    for (const std::string& entry : entries(proxies)) {
        const auto equals = entry.find('=');
        if (equals == std::string::npos) {
            // An entry without "=" serves only as a fallback: "a:80;https=b:443" gives "b:443",
            // "a:80" alone gives "a:80", and "http=a:80" alone gives nothing.
            if (for_all.empty()) for_all = entry;
        } else if (entry.substr(0, equals) == "https") {
            for_https = entry.substr(equals + 1);
        }
    }
    SystemProxy proxy{for_https.empty() ? for_all : for_https, {}};
    if (proxy.proxy.empty()) return std::nullopt;
    for (const std::string& host : entries(bypass)) {
        // "<local>": names without a dot; libcurl has no such word, the loopback names stand for it.
        const std::string name = host == "<local>" ? std::string("localhost,127.0.0.1") : host;
        proxy.bypass += (proxy.bypass.empty() ? "" : ",") + name;
    }
    return proxy;
}

}  // namespace pelora
