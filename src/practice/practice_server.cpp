/*
 * Runs an HTTP server on a loopback port that imitates the outside services with built-in pages,
 * generated PDFs and a little memory of what was uploaded. The constructor registers the routes,
 * binds the port and starts the listening thread; the destructor stops and joins it. Handlers run
 * on the library's worker threads while the owner may change settings, so the settings, the sent
 * document and the attachment list are guarded by one mutex. The certification flow depends on
 * order: the start address sets the session cookie, an upload stores the document, and the
 * download checks the cookie and returns a stamped copy.
 */
#include "practice/practice_server.h"

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

#include "app/limits.h"
#include "practice/practice_pages.h"
#include "practice/practice_pdf.h"

namespace pelora::practice {
namespace {

constexpr const char* COOKIE_NAME = "pelora_certification";
constexpr const char* EPARAVOLO_PREFIX = "/sgsisapps/eparavolo/public/";

std::string random_token() {
    std::random_device source;
    std::string token;
    static constexpr char DIGITS[] = "0123456789abcdef";
    // Each digit carries 4 bits, so 32 of them give a 128-bit token; taking the remainder by 16
    // favours no digit.
    for (int i = 0; i < 32; ++i) token += DIGITS[source() % 16];
    return token;
}

void serve_page(httplib::Response& response, const std::string& path) {
    const auto page = practice_page(path);
    if (!page) {
        response.status = 404;
        response.set_content("Η σελίδα δεν βρέθηκε.", "text/plain; charset=utf-8");
        return;
    }
    const std::string type = practice_content_type(path);
    // Only HTML gets the banner, because inserting it into a script or a PDF would corrupt the
    // file.
    response.set_content(type.starts_with("text/html") ? with_practice_banner(*page) : *page, type);
}

// Looks at the first five bytes only, so a damaged PDF passes here and its failure shows when it
// is stamped.
bool is_pdf(const std::string& bytes) { return bytes.starts_with("%PDF-"); }

void refuse(httplib::Response& response, int status, const std::string& text) {
    response.status = status;
    response.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

PracticeServer::PracticeServer(const std::function<void(httplib::Server&)>& extra_routes)
    : session_cookie_(random_token()), server_(std::make_unique<httplib::Server>()) {
    // The library rejects larger bodies on every route before a handler runs; the portal's own
    // limit is checked in its upload handler.
    server_->set_payload_max_length(MAX_PDF_BYTES + 64 * 1024);
    // The library uses the first registered route that matches, which is why these must come
    // before add_routes.
    if (extra_routes) extra_routes(*server_);
    add_routes(*server_);
    // Binding before the thread starts means the port is known when the constructor returns and
    // stays fixed, so it can be read without the lock.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("the practice services cannot listen on 127.0.0.1");
    // Requests that arrive before the loop runs wait in the listen queue.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

PracticeServer::~PracticeServer() {
    // The order matters: join would wait for ever on a loop nobody stopped, and without the join a
    // handler could still use members while they are destroyed.
    server_->stop();
    if (thread_.joinable()) thread_.join();
}

std::string PracticeServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

ServiceEndpoints PracticeServer::endpoints() const {
    return ServiceEndpoints::all_on("http", "127.0.0.1", port_);
}

void PracticeServer::set_autofill(bool on, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // Both values change under one lock, so no request sees the new switch with the old delay.
    autofill_ = on;
    autofill_delay_ = delay;
}

bool PracticeServer::autofill() const {
    std::lock_guard lock(mutex_);
    return autofill_;
}

void PracticeServer::set_strict_portal_sign_in(bool strict) {
    std::lock_guard lock(mutex_);
    strict_portal_sign_in_ = strict;
}

std::vector<PracticeAttachment> PracticeServer::attachments() const {
    std::lock_guard lock(mutex_);
    // Returns a copy made under the lock, so the caller can walk it while uploads go on.
    return attachments_;
}

std::string PracticeServer::config_script() const {
    nlohmann::ordered_json candidates = nlohmann::ordered_json::array();
    for (const PracticeCandidate& candidate : practice_candidates()) {
        candidates.push_back({{"id", candidate.id},
                              {"surname", candidate.surname},
                              {"name", candidate.first_name},
                              {"taxId", candidate.tax_id}});
    }
    // The candidate list is constant and is built before locking; the settings below can change at
    // any time.
    std::lock_guard lock(mutex_);
    const nlohmann::ordered_json config = {
        {"username", account_.username},          {"password", account_.password},
        {"smsCode", account_.sms_code},           {"smsAutofillMs", autofill_ ? autofill_delay_.count() : 0},
        {"strictSignIn", strict_portal_sign_in_}, {"candidates", candidates},
    };
    return "window.PRACTICE = " + config.dump() + ";";
}

void PracticeServer::add_routes(httplib::Server& server) {
    server.Get("/practice-config.js", [this](const httplib::Request&, httplib::Response& response) {
        // The settings may change between two page loads, so the browser must not reuse an old
        // script.
        response.set_header("Cache-Control", "no-store");
        response.set_content(config_script(), "application/javascript; charset=utf-8");
    });

    // --- the certification service ---
    const auto has_session = [this](const httplib::Request& request) {
        // Searches the whole header, since the browser may send other cookies before or after this
        // one.
        return request.get_header_value("Cookie").find(std::string(COOKIE_NAME) + "=" + session_cookie_) !=
               std::string::npos;
    };
    server.Get("/start/", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Set-Cookie",
                            std::string(COOKIE_NAME) + "=" + session_cookie_ + "; Path=/; HttpOnly");
        // Two intermediate pages after the authorization, the second the personal details.
        response.set_redirect("/certification/start.html?steps=2");
    });
    // The document only waits here to be handed back, which needs the session.
    server.Post("/certification/upload",
                [this](const httplib::Request& request, httplib::Response& response) {
                    if (!is_pdf(request.body)) return refuse(response, 415, "Το αρχείο δεν είναι PDF.");
                    std::lock_guard lock(mutex_);
                    // Each upload replaces the previous one, while a refused file leaves the
                    // earlier document in place.
                    sent_document_ = request.body;
                    response.set_content("ok", "text/plain");
                });
    // The certified copy is the document that was sent (a practice page when none was).
    const auto send_certified = [this, has_session](const httplib::Request& request,
                                                    httplib::Response& response) {
        if (!has_session(request)) return refuse(response, 403, "Η συνεδρία έληξε.");
        std::string document;
        {
            // The lock covers only the copy, so slow PDF work does not hold up other requests.
            std::lock_guard lock(mutex_);
            document = sent_document_;
        }
        // Empty can only mean that nothing was sent, because the upload accepts no body without
        // the PDF header.
        if (document.empty()) {
            document = practice_pdf({"Βεβαίωση εξάσκησης", "Δεν στάλθηκε έγγραφο."});
        } else {
            try {
                document = stamp_practice_pdf(document);
            } catch (const std::exception&) {
                // Never the unstamped document: a practice copy must not pass for a real one.
                document =
                    practice_pdf({"Βεβαίωση εξάσκησης", "Το έγγραφο που στάλθηκε δεν διαβάζεται ως PDF."});
            }
        }
        response.set_header("Content-Disposition", "attachment; filename=\"certified.pdf\"");
        response.set_content(document, "application/pdf");
    };
    server.Get("/certification/download/certified.pdf", send_certified);
    server.Post("/certification/download/attachment", send_certified);

    // --- the driving-school portal ---
    server.Get(R"(/portal/api/candidates/(\d{1,9})/attachments)", [this](const httplib::Request& request,
                                                                         httplib::Response& response) {
        // Ids are compared as text, so 01001 does not find 1001. An unknown id gets an empty list
        // here, whereas the upload below answers 404.
        const std::string id = request.matches[1].str();
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        std::lock_guard lock(mutex_);
        for (const PracticeAttachment& attachment : attachments_) {
            if (attachment.candidate_id != id) continue;
            list.push_back({{"type", attachment.type}, {"name", attachment.name}, {"size", attachment.size}});
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content(list.dump(), "application/json");
    });
    server.Post(R"(/portal/api/candidates/(\d{1,9})/attachments)",
                [this](const httplib::Request& request, httplib::Response& response) {
                    const std::string id = request.matches[1].str();
                    bool known = false;
                    for (const PracticeCandidate& candidate : practice_candidates())
                        known |= candidate.id == id;
                    // The checks run from record to size to type, so an oversized file that is not
                    // a PDF gets 413, not 415.
                    if (!known) return refuse(response, 404, "Δεν βρέθηκε η εγγραφή.");
                    if (request.body.size() > DRIVING_SCHOOL_MAX_PDF_BYTES) {
                        return refuse(response, 413, "Το αρχείο είναι μεγαλύτερο από 3 MB.");
                    }
                    if (!is_pdf(request.body)) return refuse(response, 415, "Το αρχείο δεν είναι PDF.");
                    std::lock_guard lock(mutex_);
                    // Keeps the description and the byte count but not the file itself. Sending
                    // the same name twice gives two entries.
                    attachments_.push_back({id, request.get_param_value("type"),
                                            request.get_param_value("name"), request.body.size()});
                    response.set_content("ok", "text/plain");
                });
    // The portal is one page for every address of the application, as its own server does.
    server.Get(R"(/driving-school(-login|/.*)?)", [](const httplib::Request&, httplib::Response& response) {
        // Serves /driving-school, /driving-school-login and addresses such as
        // /driving-school/1001; /driving-schools does not match and falls to the last route.
        serve_page(response, "portal/app.html");
    });

    // --- the e-Paravolo fee service ---
    server.Get(std::string(EPARAVOLO_PREFIX) + "page-config.js", [this](const httplib::Request&,
                                                                        httplib::Response& response) {
        // The "person" types the captcha when autofill is on.
        nlohmann::ordered_json config = nlohmann::ordered_json::object();
        {
            std::lock_guard lock(mutex_);
            // With autofill off the key is left out and the object stays empty, unlike
            // smsAutofillMs, which is then sent as 0.
            if (autofill_) config["userSubmitMs"] = autofill_delay_.count();
        }
        response.set_header("Cache-Control", "no-store");
        response.set_content("window.PAGE_CONFIG = " + config.dump() + ";", "application/javascript");
    });
    server.Get(std::string(EPARAVOLO_PREFIX) + R"(([a-z]+\.htm))",
               [](const httplib::Request& request, httplib::Response& response) {
                   // The service's public address differs from the resource folder, so only the
                   // captured file name is carried over.
                   serve_page(response, "eparavolo/" + request.matches[1].str());
               });
    server.Get(std::string(EPARAVOLO_PREFIX) + "agency-copy", [](const httplib::Request&,
                                                                 httplib::Response& response) {
        // Marked as an attachment so that the browser downloads the PDF instead of opening it in
        // the page.
        response.set_header("Content-Disposition", "attachment; filename=\"e-paravolo-foreas.pdf\"");
        response.set_content(practice_pdf({"e-Παράβολο — αντίγραφο για την υπηρεσία",
                                           "Κωδικός πληρωμής: 123456789012345678901",
                                           "Εξάσκηση: δεν είναι πραγματικό παράβολο, τίποτα δεν "
                                           "στάλθηκε ούτε πληρώθηκε."}),
                             "application/pdf");
    });

    // Every other page of the copy by its path.
    server.Get(R"(/([A-Za-z0-9_./-]+))", [](const httplib::Request& request, httplib::Response& response) {
        // This route must stay last, since its pattern also matches addresses handled above. The
        // pattern lets two dots through; practice_page turns them away, which ends in a 404.
        serve_page(response, request.matches[1].str());
    });
}

}  // namespace pelora::practice
