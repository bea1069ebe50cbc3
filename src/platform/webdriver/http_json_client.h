#pragma once
// JSON over HTTP to a local WebDriver server, on one libcurl handle so that every
// command of a session reuses one keep-alive connection.
//
// Request and reply bodies may hold typed text (a password sent to a field, a
// driver's error that repeats it): the client keeps them in buffers that are
// wiped before their memory is released.
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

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

    const std::string& base_url() const { return base_url_; }

    // Sends one request ("GET", "POST" or "DELETE"); a body (none: nullptr) is sent
    // only with POST. A transport failure, a reply that is not JSON or an
    // interruption throws DriverConnectionError; a hold, CommandInterruptedError.
    Response request(const std::string& method, const std::string& path, const nlohmann::ordered_json* body,
                     Duration limit);

    // From any thread: ends the transfer in flight at once (its caller gets
    // DriverConnectionError) and refuses every later request. Returns whether a
    // transfer was in flight.
    bool interrupt();

    // From any thread: while held, the transfer in flight ends at once and every
    // new request is refused, both with CommandInterruptedError; release() lets
    // requests through again. For a run that is asked to stop and whose session
    // stays open.
    void hold();
    void release();

private:
    std::string base_url_;
    void* multi_;   // CURLM*: waits on the transfer and can be woken from another thread
    void* handle_;  // CURL*: the one connection, kept alive between requests
    std::mutex mutex_;
    std::atomic<bool> interrupted_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> held_{false};
};

// Overwrites every string value inside a JSON value, before it is released.
void wipe_json_strings(nlohmann::ordered_json& value);

}  // namespace pelora
