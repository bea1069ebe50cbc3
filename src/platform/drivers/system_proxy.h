#pragma once
// The proxy that the system's own settings give for https, for the driver
// download when no proxy variable is set. On Windows it is the one of the
// Internet settings (WinHTTP's view of them); elsewhere libcurl's variables are
// the system's way, and there is nothing more to read.
#include <optional>
#include <string>

namespace pelora {

struct SystemProxy {
    std::string proxy;   // "host:port" (libcurl's CURLOPT_PROXY)
    std::string bypass;  // hosts reached directly, comma-separated (CURLOPT_NOPROXY)
};

// The system's proxy for https, or nothing when it has none (or a variable of libcurl is set).
std::optional<SystemProxy> system_https_proxy();

// Windows' proxy list ("host:port", or "http=host:port;https=host:port", blanks
// or semicolons between entries) and bypass list ("*.local;<local>") in
// libcurl's terms; nothing when the list names no proxy for https.
std::optional<SystemProxy> proxy_from_windows_lists(const std::string& proxies, const std::string& bypass);

}  // namespace pelora
