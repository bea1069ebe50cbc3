/*
 * Fetches driver files and their indexes with libcurl, into a string or into a file.
 * DriverDownloader turns a url into the address really used, then hands a Transfer to get(), which
 * sets up one libcurl handle and blocks until the request ends. Meanwhile libcurl calls take()
 * with the data and report_progress() with the totals; both work on that Transfer and can break
 * off the request, and the flag they set tells get() which exception to throw. The mirror is read
 * once, in the constructor, and applies to each later download of that object.
 */
#include "platform/drivers/driver_download.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/path_text.h"
#include "app/run_stop.h"
#include "app/service_settings.h"
#include "platform/drivers/driver_fetch.h"
#include "platform/drivers/driver_settings.h"
#include "platform/drivers/system_proxy.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

struct Url {
    std::string origin;  // scheme://authority
    std::string rest;    // path and query, starting with "/"
};

// Splits the text without decoding it. When the host is followed directly by "?x=1#f", the rest
// becomes "/?x=1": the missing slash is added and the fragment, which is not part of an HTTP
// request, is cut.
std::optional<Url> split_url(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return std::nullopt;
    // The 3 skips "://", whose slashes would otherwise be taken for the start of the path.
    const auto path_start = url.find_first_of("/?#", scheme_end + 3);
    Url parts{url.substr(0, path_start), path_start == std::string::npos ? "/" : url.substr(path_start)};
    if (parts.rest.front() != '/') parts.rest.insert(0, "/");
    const auto fragment = parts.rest.find('#');
    if (fragment != std::string::npos) parts.rest.erase(fragment);
    // Whatever a URL may carry, a request line never gets a blank or a control character.
    for (const char c : parts.rest) {
        // Without the cast, bytes above 0x7f would be negative where char is signed and would
        // count as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return std::nullopt;
    }
    return parts;
}

// Simultaneous first downloads wait here for a single curl_global_init().
void initialise_curl_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A download's overall limit: this much for the connection and the answer's
// start, and one second more for every MINIMUM_AVERAGE_RATE bytes of its length
// (the answer's stated length, else the most it may have).
constexpr auto OVERALL_LIMIT_BASE = std::chrono::seconds(60);
constexpr double MINIMUM_AVERAGE_RATE = 32.0 * 1024;

// What the callbacks share during one request. It serves a single get(): the clock and the run's
// stop are taken at construction and `received` is not reset, so it is built right before the
// call. A null text, file or progress means that this output is not wanted.
struct Transfer {
    std::size_t limit = 0;
    std::size_t received = 0;
    bool too_large = false;
    std::string* text = nullptr;
    std::ofstream* file = nullptr;
    const std::function<void(double)>* progress = nullptr;
    // The run this download is for: its stop ends the transfer.
    RunStop* stop = current_run_stop();
    bool stopped = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool overran = false;
};

// For example, a length of 16 MiB allows 60 + 16777216 / 32768 = 572 seconds.
std::chrono::duration<double> overall_limit(double length) {
    return OVERALL_LIMIT_BASE + std::chrono::duration<double>(length / MINIMUM_AVERAGE_RATE);
}

// libcurl ends the transfer with a write error when the returned number differs from the bytes it
// delivered, so returning 0 is how a full limit or a failed file write stops the download.
std::size_t take(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    // Tested before anything is stored, so the output never grows past the limit; an answer of
    // exactly `limit` bytes is accepted.
    if (transfer->received + bytes > transfer->limit) {
        transfer->too_large = true;
        return 0;  // ends the transfer
    }
    transfer->received += bytes;
    if (transfer->text != nullptr) transfer->text->append(data, bytes);
    if (transfer->file != nullptr && !transfer->file->write(data, static_cast<std::streamsize>(bytes)))
        return 0;
    return bytes;
}

// Called about once a second even while nothing arrives; a non-zero answer ends the transfer.
int report_progress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->stop != nullptr && transfer->stop->requested()) {
        transfer->stopped = true;
        return 1;
    }
    // `total` is 0 while the length is unknown, and the limit then stands in as the largest length
    // accepted.
    const double length = total > 0 ? static_cast<double>(total) : static_cast<double>(transfer->limit);
    if (std::chrono::steady_clock::now() - transfer->started > overall_limit(length)) {
        transfer->overran = true;
        return 1;
    }
    // The second test is for an empty std::function, whose call would throw. Without a total there
    // is no share to report.
    if (transfer->progress != nullptr && *transfer->progress && total > 0)
        (*transfer->progress)(static_cast<double>(now) / static_cast<double>(total));
    return 0;
}

// One GET into `transfer`; throws DriverFetchError on every failure.
void get(const std::string& address, bool local, Transfer& transfer) {
    initialise_curl_once();
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw DriverFetchError("δεν ήταν δυνατή η προετοιμασία της λήψης");
    CURL* h = handle.get();
    char error_text[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(h, CURLOPT_URL, address.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // https only; plain http only to a mirror on this machine. Redirects (the
    // release hosts use them) only to https.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, local ? "http,https" : "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // A mirror on this machine is never reached through a proxy; any other host
    // through the proxy of the usual variables (https_proxy, no_proxy, ...).
    // Without such a variable, the proxy of the system's own settings (Windows).
    std::optional<SystemProxy> system_proxy;
    if (local) {
        // "*" matches every host, so proxies named in the environment are passed over as well.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    } else if ((system_proxy = system_https_proxy())) {
        // A proxy set on the handle outranks the environment variables in libcurl. When there is
        // no system proxy, the option stays unset and libcurl reads the variables itself.
        curl_easy_setopt(h, CURLOPT_PROXY, system_proxy->proxy.c_str());
        if (!system_proxy->bypass.empty()) curl_easy_setopt(h, CURLOPT_NOPROXY, system_proxy->bypass.c_str());
    }
    // Keeps libcurl from using signals, which the threads of a program would share.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 20000L);
    // A stalled transfer ends: less than 1 KiB in 30 s.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1024L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "PeloraPdfHelper driver fetch");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, take);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, report_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    // libcurl leaves progress calls off by default. Without this line neither the run's stop nor
    // the overall limit would be noticed.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const CURLcode result = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The flags are read before `result`, because a transfer ended by our own callbacks also comes
    // back as a libcurl error and would be reported as an interrupted download. A stop leaves as
    // RunStoppedError, apart from the download failures.
    if (transfer.stopped) throw RunStoppedError();
    if (transfer.overran) throw DriverFetchError("η λήψη κράτησε περισσότερο από όσο αναλογεί στο μέγεθός της");
    if (transfer.too_large) throw DriverFetchError("το αρχείο λήψης είναι μεγαλύτερο από το αναμενόμενο");
    if (result != CURLE_OK) {
        switch (result) {
            case CURLE_COULDNT_RESOLVE_HOST:
            case CURLE_COULDNT_RESOLVE_PROXY:
            case CURLE_COULDNT_CONNECT:
            case CURLE_OPERATION_TIMEDOUT:
                throw DriverFetchError("δεν ήταν δυνατή η σύνδεση με τον διακομιστή λήψης");
            case CURLE_PEER_FAILED_VERIFICATION:
            case CURLE_SSL_CONNECT_ERROR:
                throw DriverFetchError("η ασφαλής σύνδεση με τον διακομιστή λήψης δεν επαληθεύτηκε");
            case CURLE_UNSUPPORTED_PROTOCOL:
                throw DriverFetchError("ο διακομιστής λήψης ζήτησε μη ασφαλή σύνδεση");
            default:
                throw DriverFetchError("η λήψη διακόπηκε πριν ολοκληρωθεί",
                                       *error_text != '\0' ? std::string(error_text)
                                                            : std::string(curl_easy_strerror(result)));
        }
    }
    // To libcurl an HTTP error is a completed transfer, so the status needs its own test. 404
    // comes first because the general test below would catch it too.
    if (status == 404) throw DriverNotOnHostError("ο διακομιστής λήψης δεν έχει το αρχείο (HTTP 404)");
    if (status >= 400 || status < 200)
        throw DriverFetchError("ο διακομιστής λήψης απάντησε με σφάλμα HTTP " + std::to_string(status));
}

}  // namespace

// Judges both the mirror variable and, in address(), a url's own origin, so one rule covers the
// two. The result is rebuilt from the parsed endpoint and is not the text handed in.
std::optional<std::string> driver_mirror_origin(const std::string& text) {
    const auto endpoint = parse_service_origin(text);
    if (!endpoint) return std::nullopt;
    return endpoint->url("");
}

DriverDownloader::DriverDownloader() {
    const char* variable = std::getenv(DRIVER_MIRROR_VARIABLE);
    // Unset and empty both mean no mirror. A value that is set but invalid throws below and does
    // not fall back to the makers' hosts.
    if (variable == nullptr || *variable == '\0') return;
    const auto origin = driver_mirror_origin(variable);
    if (!origin)
        throw DriverFetchError(std::string("η μεταβλητή ") + DRIVER_MIRROR_VARIABLE +
                               " δεν περιέχει έγκυρη διεύθυνση");
    mirror_ = *origin;
}

std::optional<std::string> DriverDownloader::address(const std::string& url) const {
    const auto parts = split_url(url);
    if (!parts) return std::nullopt;
    // Path and query are kept, so "/a/b.zip?x=1" is asked of the mirror under the same path. The
    // origin test below is for urls used without a mirror; the constructor has already put the
    // mirror through it.
    if (!mirror_.empty()) return mirror_ + parts->rest;
    if (!driver_mirror_origin(parts->origin)) return std::nullopt;  // https, or http to loopback
    return parts->origin + parts->rest;
}

std::string DriverDownloader::text(const std::string& url, std::size_t limit) const {
    const auto target = address(url);
    if (!target) throw DriverFetchError("το ευρετήριο οδηγών έδωσε μη ασφαλή διεύθυνση λήψης");
    std::string body;
    Transfer transfer;
    transfer.limit = limit;
    transfer.text = &body;
    get(*target, target->starts_with("http://"), transfer);
    return body;
}

void DriverDownloader::file(const std::string& url, const fs::path& file, std::size_t limit,
                            const std::function<void(double)>& progress) const {
    const auto target = address(url);
    if (!target) throw DriverFetchError("το ευρετήριο οδηγών έδωσε μη ασφαλή διεύθυνση λήψης");
    // Opened only once the address is accepted, so a refused url leaves an existing file as it
    // was. From here on its old content is gone, even if the download then fails.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw DriverFetchError("δεν ήταν δυνατή η αποθήκευση του οδηγού");
    Transfer transfer;
    transfer.limit = limit;
    transfer.file = &out;
    transfer.progress = &progress;
    get(*target, target->starts_with("http://"), transfer);
    // Closing flushes the last buffered bytes, so a full disk may show only now.
    out.close();
    if (!out) throw DriverFetchError("δεν ήταν δυνατή η αποθήκευση του οδηγού");
}

}  // namespace pelora
