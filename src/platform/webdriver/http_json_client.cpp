#include "platform/webdriver/http_json_client.h"

#include <curl/curl.h>

#include <mutex>

#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect_body(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

CURL* curl(void* handle) { return static_cast<CURL*>(handle); }

}  // namespace

HttpJsonClient::HttpJsonClient(std::string base_url) : base_url_(std::move(base_url)) {
    initialise_curl_once();
    handle_ = curl_easy_init();
    if (handle_ == nullptr) throw DriverConnectionError("cannot create an HTTP handle");
}

HttpJsonClient::~HttpJsonClient() { curl_easy_cleanup(curl(handle_)); }

HttpJsonClient::Response HttpJsonClient::request(const std::string& method, const std::string& path,
                                                 const std::optional<nlohmann::ordered_json>& body, Duration limit) {
    std::lock_guard lock(mutex_);
    CURL* h = curl(handle_);
    const std::string url = base_url_ + path;
    const std::string payload = body ? body->dump() : std::string();
    std::string received;

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for large bodies

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // resets what the previous request set
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");  // the driver is always on this machine
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    const CURLcode result = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (result != CURLE_OK) {
        throw DriverConnectionError(method + " " + path + ": " + curl_easy_strerror(result));
    }

    Response response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!received.empty()) {
        response.body = nlohmann::ordered_json::parse(received, nullptr, false);
        if (response.body.is_discarded()) {
            throw DriverConnectionError(method + " " + path + ": the driver's reply is not JSON (HTTP " +
                                        std::to_string(response.status) + ")");
        }
    }
    return response;
}

}  // namespace pelora
