#pragma once
// The local copy of the outside services: the certification service with its
// TAXISnet pages, the driving-school portal and the e-Paravolo fee service, on
// one free port of 127.0.0.1, over plain http. Practice mode points the
// program's service settings at it; the real-browser tests use it too.
//
// It behaves as the services do for one practice account: the TAXISnet pages
// accept the practice credentials, the SMS page shows the practice code (or
// types it after a few seconds when asked), the certified copy is the document
// that was sent, the portal's practice candidates keep what is uploaded to
// them, and the fee service issues a practice fee whose agency copy is a PDF and
// whose card-payment page accepts nothing.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/product_config.h"
#include "practice/practice_candidates.h"

namespace httplib {
class Server;
}

namespace pelora::practice {

// The sign-in that the practice TAXISnet pages accept, and the SMS code.
struct PracticeAccount {
    std::string username = "askisi";
    std::string password = "askisi2024";
    std::string sms_code = "246810";
};

// A file uploaded to a candidate's record on the practice portal.
struct PracticeAttachment {
    std::string candidate_id;
    std::string type;
    std::string name;
    std::uintmax_t size = 0;
};

class PracticeServer {
public:
    // `extra_routes` adds handlers before the services' own (a test's variants
    // win over them); the server listens when the constructor returns.
    explicit PracticeServer(const std::function<void(httplib::Server&)>& extra_routes = {});
    ~PracticeServer();
    PracticeServer(const PracticeServer&) = delete;
    PracticeServer& operator=(const PracticeServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by `path` (which starts with "/").
    std::string url(const std::string& path) const;
    // Every service pointed at this server.
    ServiceEndpoints endpoints() const;
    const PracticeAccount& account() const { return account_; }

    // Whether the SMS code and the fee's captcha are typed by the page itself,
    // `delay` after they show (else the person types them).
    void set_autofill(bool on, std::chrono::milliseconds delay = std::chrono::milliseconds(3000));
    bool autofill() const;
    // Whether the portal's TAXISnet page accepts only the practice account (the
    // default); tests of the portal steps sign in with names of their own.
    void set_strict_portal_sign_in(bool strict);

    std::vector<PracticeAttachment> attachments() const;

private:
    void add_routes(httplib::Server& server);
    std::string config_script() const;

    PracticeAccount account_;
    std::string session_cookie_;
    mutable std::mutex mutex_;
    bool autofill_ = false;
    std::chrono::milliseconds autofill_delay_{3000};
    bool strict_portal_sign_in_ = true;
    std::string sent_document_;
    std::vector<PracticeAttachment> attachments_;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace pelora::practice
