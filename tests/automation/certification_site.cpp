#include "certification_site.h"

#include <httplib.h>

#include <memory>
#include <thread>

#include "browser_harness.h"
#include "isolated_home.h"

namespace pelora::test {
namespace {

constexpr const char* SESSION_COOKIE = "pelora_certification=session-ok";

// Searches the whole Cookie header, so other cookies may surround the session one. A request
// without the header yields an empty string and fails the check.
bool has_session_cookie(const httplib::Request& request) {
    return request.get_header_value("Cookie").find(SESSION_COOKIE) != std::string::npos;
}

}  // namespace

std::filesystem::path certified_fixture_pdf() {
    return std::filesystem::path(fixture_sites_directory()) / "toolkit" / "sample.pdf";
}

CertificationSite::CertificationSite()
    : server_([this](httplib::Server& server) {
          server.Get("/start/", [this](const httplib::Request&, httplib::Response& response) {
              // An empty scenario becomes "sms_delay=300", and "a=1" becomes "a=1&sms_delay=300".
              std::string query;
              {
                  // Handlers run on the server's threads while a test may call set_scenario, so
                  // the string is copied under the lock and edited afterwards.
                  std::lock_guard lock(mutex_);
                  query = scenario_;
              }
              // Unless the scenario says otherwise, the test's "user" finishes the SMS step.
              if (query.find("sms_delay=") == std::string::npos)
                  query += (query.empty() ? "" : "&") + std::string("sms_delay=300");
              // Path=/ is needed because the default path would be /start, and the browser would
              // then omit the cookie on /certification/download/.
              response.set_header("Set-Cookie", std::string(SESSION_COOKIE) + "; Path=/");
              response.set_redirect("/certification/start.html?" + query);
          });
          const auto send_pdf = [this](const httplib::Request& request, httplib::Response& response) {
              if (!has_session_cookie(request)) {
                  response.status = 403;
                  response.set_content("no session", "text/plain");
                  return;
              }
              // Counted before any body is sent, so a delayed download already shows here; 403
              // replies are not counted.
              ++downloads_served_;
              response.set_header("Content-Disposition", "attachment; filename=\"certified.pdf\"");
              const long long delay = download_delay_ms_.load();
              if (delay == 0) {
                  response.set_content(read_file_bytes(certified_fixture_pdf()), "application/pdf");
                  return;
              }
              // The headers go at once (the browser starts its download), the bytes later.
              auto body = std::make_shared<std::string>(read_file_bytes(certified_fixture_pdf()));
              // The provider runs after this handler has returned, so the lambda shares ownership
              // of the bytes.
              response.set_content_provider(
                  body->size(), "application/pdf",
                  [body, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                      // The provider can be called several times with a growing offset; only the
                      // first call waits.
                      if (offset == 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                      sink.write(body->data() + offset, length);
                      return true;
                  });
          };
          server.Get("/certification/download/certified.pdf", send_pdf);
          server.Post("/certification/download/attachment", send_pdf);
          // A page script's fetch is refused; following the link (a navigation) is served.
          server.Get("/certification/download/navigation-only.pdf",
                     [send_pdf](const httplib::Request& request, httplib::Response& response) {
                         // A missing header also gets the 503, and such refusals never reach the
                         // download count.
                         if (request.get_header_value("Sec-Fetch-Mode") != "navigate") {
                             response.status = 503;
                             response.set_content("busy", "text/plain");
                             return;
                         }
                         send_pdf(request, response);
                     });
      }) {}

// Takes the query without a leading "?", and applies from the next visit to /start/.
void CertificationSite::set_scenario(const std::string& query) {
    std::lock_guard lock(mutex_);
    scenario_ = query;
}

Timeouts run_timeouts() {
    Timeouts limits = short_timeouts();
    limits.default_timeout = seconds(10);
    limits.manual_login = seconds(10);
    limits.otp = seconds(10);
    limits.download = seconds(10);
    limits.transition_timeout = seconds(3);
    limits.taxisnet_cookie_wait = seconds(5);
    limits.upload_report = seconds(0.5);
    limits.save_action = seconds(5);
    limits.direct_download_script = seconds(10);
    return limits;
}

CertificationRunSettings run_settings(const CertificationSite& site) {
    return CertificationRunSettings{site.endpoints(), run_timeouts(), test_launch_settings()};
}

}  // namespace pelora::test
