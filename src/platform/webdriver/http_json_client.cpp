/*
 * Sends one JSON request at a time to a local WebDriver server and lets other threads cut it
 * short. request() serialises the body, runs the transfer on a multi handle and parses what
 * collect_body gathered; both texts sit in buffers that grow through reserve_wiped. interrupt()
 * and hold() take no lock: they set an atomic flag and wake the wait, and the loop in request()
 * reads the flag. An interruption is final, while release() ends a hold.
 */
#include "platform/webdriver/http_json_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/secure_memory.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace {

void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Makes room for `more` bytes; a full buffer moves to a larger one and the old
// one is wiped, so that no freed block keeps a part of the text.
void reserve_wiped(std::string& buffer, std::size_t more) {
    if (buffer.size() + more <= buffer.capacity()) return;
    std::string larger;
    // Doubling keeps byte-by-byte writing cheap. With capacity 256 and 250 bytes held, 10 more
    // give max(512, 260) = 512; 1000 more give max(512, 1250) = 1250.
    larger.reserve(std::max(buffer.capacity() * 2, buffer.size() + more));
    larger.append(buffer);
    // After the swap, `larger` owns the old block and frees it on return, so the wipe has to come
    // first.
    secure_wipe(buffer);
    buffer.swap(larger);
}

// The serializer's output into a buffer that grows as reserve_wiped does.
class WipedOutput : public nlohmann::detail::output_adapter_protocol<char> {
public:
    explicit WipedOutput(std::string& buffer) : buffer_(buffer) {}
    void write_character(char c) override {
        reserve_wiped(buffer_, 1);
        buffer_.push_back(c);
    }
    void write_characters(const char* data, std::size_t length) override {
        reserve_wiped(buffer_, length);
        buffer_.append(data, length);
    }

private:
    // Not owned: the string must outlive this adapter.
    std::string& buffer_;
};

std::string serialize_wiped(const nlohmann::ordered_json& value) {
    std::string text;
    text.reserve(256);
    nlohmann::detail::serializer<nlohmann::ordered_json> serializer(std::make_shared<WipedOutput>(text), ' ');
    // Compact output with non-ASCII text left as UTF-8; a string that is not valid UTF-8 makes the
    // serializer throw.
    serializer.dump(value, false, false, 0);
    return text;
}

// libcurl may call this several times for one reply. Returning any count but the one received
// would abort the transfer.
size_t collect_body(char* data, size_t size, size_t count, void* target) {
    auto& buffer = *static_cast<std::string*>(target);
    reserve_wiped(buffer, size * count);
    buffer.append(data, size * count);
    return size * count;
}

CURL* curl(void* handle) { return static_cast<CURL*>(handle); }
CURLM* curl_multi(void* handle) { return static_cast<CURLM*>(handle); }

}  // namespace

// Works on the stored strings by reference and descends into arrays and objects: {"a": ["x", 1]}
// loses "x" but keeps the key and the number.
void wipe_json_strings(nlohmann::ordered_json& value) {
    if (value.is_string()) {
        secure_wipe(value.get_ref<std::string&>());
    } else if (value.is_structured()) {
        for (auto& item : value) wipe_json_strings(item);
    }
}

HttpJsonClient::HttpJsonClient(std::string base_url) : base_url_(std::move(base_url)) {
    initialise_curl_once();
    multi_ = curl_multi_init();
    handle_ = curl_easy_init();
    // A constructor that throws gets no destructor call, so whichever handle was created is
    // released here; both cleanup calls accept null.
    if (multi_ == nullptr || handle_ == nullptr) {
        curl_easy_cleanup(curl(handle_));
        curl_multi_cleanup(curl_multi(multi_));
        throw DriverConnectionError("cannot create an HTTP handle");
    }
}

HttpJsonClient::~HttpJsonClient() {
    curl_easy_cleanup(curl(handle_));
    curl_multi_cleanup(curl_multi(multi_));
}

bool HttpJsonClient::interrupt() {
    // Set before the wake-up: a loop woken earlier could find no flag and go back to waiting.
    interrupted_ = true;
    curl_multi_wakeup(curl_multi(multi_));
    return busy_.load();
}

void HttpJsonClient::hold() {
    held_ = true;
    curl_multi_wakeup(curl_multi(multi_));
}

void HttpJsonClient::release() { held_ = false; }

HttpJsonClient::Response HttpJsonClient::request(const std::string& method, const std::string& path,
                                                 const nlohmann::ordered_json* body, Duration limit) {
    std::lock_guard lock(mutex_);
    // Busy before the interruption is checked: an interrupt() that finds this
    // request not yet busy has set its flag before the check below, so nothing is sent.
    busy_ = true;
    // Destroyed before `lock`, so busy_ is cleared while the mutex is still held and cannot erase
    // the mark of the next request.
    const struct NotBusyOnExit {
        std::atomic<bool>& busy;
        ~NotBusyOnExit() { busy = false; }
    } not_busy_on_exit{busy_};
    if (interrupted_) throw DriverConnectionError(method + " " + path + ": the browser session is closing");
    if (held_) throw CommandInterruptedError(method + " " + path + ": not sent, the run is stopping");
    CURL* h = curl(handle_);
    const std::string url = base_url_ + path;
    std::string payload = body != nullptr ? serialize_wiped(*body) : std::string();
    std::string received;
    received.reserve(4096);
    // Declared after the strings, so these guards are destroyed before them, on a throw as well.
    const WipedOnExit payload_wiped(payload);
    const WipedOnExit received_wiped(received);

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    headers = curl_slist_append(headers, "Accept: application/json");
    headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip for large bodies

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);  // resets what the previous request set
    // A method word set for an earlier DELETE would otherwise replace GET or POST here.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, nullptr);
    if (method == "POST") {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // libcurl keeps this pointer without copying the text, so `payload` must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(payload.size()));
    } else if (method != "GET") {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");  // the driver is always on this machine
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
    // Covers the whole transfer, connecting included; libcurl reads 0 as no limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &received);

    // The transfer runs on the multi handle so that interrupt() can wake the wait.
    CURLM* multi = curl_multi(multi_);
    CURLcode result = CURLE_OK;
    bool interrupted = false;
    bool held = false;
    curl_multi_add_handle(multi, h);
    while (true) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // Checked before the flags, so a reply that is already complete is still delivered when an
        // interruption or a hold arrives late.
        if (running == 0) {
            int left = 0;
            while (const CURLMsg* message = curl_multi_info_read(multi, &left)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
            }
            break;
        }
        if (interrupted_) {
            interrupted = true;
            break;
        }
        if (held_) {
            held = true;
            break;
        }
        // Returns early on socket activity or a wake-up. A wake-up sent between the flag checks
        // and this call is remembered, so it is not missed.
        curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    curl_multi_remove_handle(multi, h);  // mid-transfer, this also closes the connection
    // The handle outlives this request and must not keep a pointer to the list freed next.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_slist_free_all(headers);
    if (interrupted) {
        throw DriverConnectionError(method + " " + path + ": interrupted, the browser session is closing");
    }
    if (held) throw CommandInterruptedError(method + " " + path + ": interrupted, the run is stopping");
    if (result != CURLE_OK) {
        throw DriverConnectionError(method + " " + path + ": " + curl_easy_strerror(result));
    }

    // An HTTP error status is no transport failure: it goes back with its body, and the caller
    // judges it.
    Response response;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    if (!received.empty()) {
        // Parsing without exceptions marks bad input as discarded; the error below then gives the
        // status alone, not the reply's text.
        response.body = nlohmann::ordered_json::parse(received, nullptr, false);
        if (response.body.is_discarded()) {
            throw DriverConnectionError(method + " " + path + ": the driver's reply is not JSON (HTTP " +
                                        std::to_string(response.status) + ")");
        }
    }
    return response;
}

}  // namespace pelora
