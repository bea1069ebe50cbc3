#pragma once
// JSON over HTTP to a local WebDriver server, on one libcurl handle so that every
// command of a session reuses one keep-alive connection.
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/timeouts.h"

namespace pelora {

class HttpJsonClient {
public:
    struct Response {
        long status = 0;
        nlohmann::ordered_json body;  // null when the body was empty
    };

    // `base_url` such as "http://127.0.0.1:9515", without a trailing slash.
    explicit HttpJsonClient(std::string base_url);
    ~HttpJsonClient();
    HttpJsonClient(const HttpJsonClient&) = delete;
    HttpJsonClient& operator=(const HttpJsonClient&) = delete;

    // Sends one request ("GET", "POST" or "DELETE"); a body is sent only with POST.
    // A transport failure or a reply that is not JSON throws DriverConnectionError.
    Response request(const std::string& method, const std::string& path,
                     const std::optional<nlohmann::ordered_json>& body, Duration limit);

private:
    std::string base_url_;
    void* handle_;  // CURL*
    std::mutex mutex_;
};

}  // namespace pelora
