/*
 * Serves the fee service's fixture pages over a local HTTP server and lets a test steer what they
 * do. A test stores a config, an agency copy or a final-submission hook first and then loads a
 * page. The page fetches the config as a script, and its later requests reach the handlers
 * registered in the constructor. Handlers and test share their state under one mutex, which is
 * released before a hook runs or a delay begins. The submission counter lasts as long as the
 * object, so a test that shares a site compares it with an earlier reading.
 */
#include "eparavolo_site.h"

#include <httplib.h>

#include <memory>
#include <thread>

#include "practice/practice_pdf.h"

namespace pelora::test {

namespace {

constexpr const char* SERVICE_PREFIX = "/sgsisapps/eparavolo/public/";

}  // namespace

std::string agency_pdf_bytes() {
    // Made once: it carries the payment code that the issued page shows.
    static const std::string bytes = practice::practice_pdf(
        {"e-Παράβολο — αντίγραφο για την υπηρεσία", "Κωδικός πληρωμής: " + std::string(ISSUED_FEE_CODE)});
    return bytes;
}

// The handlers capture this and read members as soon as a request arrives. server_ is declared
// last, so the mutex and the stored settings exist before it starts and outlive it on destruction.
EParavoloSite::EParavoloSite()
    : server_([this](httplib::Server& routes) {
          routes.Get(std::string(SERVICE_PREFIX) + "page-config.js",
                     [this](const httplib::Request&, httplib::Response& response) {
                         // The script is built anew for each request, so a configure() call takes
                         // effect at the next page load.
                         response.set_content(config_script(), "application/javascript");
                     });
          routes.Post(std::string(SERVICE_PREFIX) + "final-submit",
                      [this](const httplib::Request&, httplib::Response& response) {
                          std::function<void()> on_post;
                          std::chrono::milliseconds delay;
                          {
                              // The hook is copied out and run after the lock is gone: the mutex
                              // is not recursive, so a hook that called final_submissions() under
                              // it would deadlock.
                              std::lock_guard lock(mutex_);
                              ++final_submissions_;
                              on_post = on_final_post_;
                              delay = final_post_delay_;
                          }
                          if (on_post) on_post();
                          std::this_thread::sleep_for(delay);
                          // Status 303 makes the browser follow with a GET, so the issued page is
                          // not requested by another POST.
                          response.set_redirect(std::string(SERVICE_PREFIX) + "issued.htm", 303);
                      });
          // The agency copy answers with an attachment, as the live service does.
          routes.Get(std::string(SERVICE_PREFIX) + "agency-copy", [this](const httplib::Request&,
                                                                         httplib::Response& response) {
              const bool pdf = agency_mode() != "text";
              auto [own_copy, before_answer] = agency_copy();
              if (before_answer) before_answer();
              std::chrono::milliseconds delay;
              {
                  std::lock_guard lock(mutex_);
                  delay = agency_delay_;
              }
              // An empty string stands for no copy of the test's own, so an empty PDF cannot be
              // served this way.
              if (own_copy.empty()) own_copy = agency_pdf_bytes();
              response.set_header("Content-Disposition", "attachment; filename=\"e-paravolo-foreas.pdf\"");
              if (!pdf) {
                  response.set_content("Η υπηρεσία δεν είναι διαθέσιμη.", "application/octet-stream");
                  return;
              }
              // The headers go at once (the browser starts its download), the bytes after the delay.
              auto body = std::make_shared<std::string>(std::move(own_copy));
              // The provider runs after this handler has returned, hence the shared ownership of
              // the bytes. It may be called several times with growing offsets; only the call at
              // offset 0 sleeps, so the delay is paid once.
              response.set_content_provider(
                  body->size(), "application/pdf",
                  [body, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                      if (offset == 0) std::this_thread::sleep_for(delay);
                      sink.write(body->data() + offset, length);
                      return true;
                  });
          });
      }) {}

void EParavoloSite::configure(nlohmann::json config) {
    std::lock_guard lock(mutex_);
    config_ = std::move(config);
}

nlohmann::json EParavoloSite::zero_delays() {
    return {{"welcomeLayerMs", 0}, {"listDelayMs", 0},    {"rerenderMs", 0},    {"lookupDelayMs", 0},
            {"userSubmitMs", 0},   {"confirmDelayMs", 0}, {"issuedDelayMs", 0}, {"agency", "pdf"}};
}

void EParavoloSite::set_agency_copy(std::string pdf, std::function<void()> before_answer,
                                    std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    agency_pdf_ = std::move(pdf);
    before_agency_answer_ = std::move(before_answer);
    agency_delay_ = delay;
}

std::pair<std::string, std::function<void()>> EParavoloSite::agency_copy() const {
    std::lock_guard lock(mutex_);
    return {agency_pdf_, before_agency_answer_};
}

void EParavoloSite::set_final_submission(std::function<void()> on_post, std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    on_final_post_ = std::move(on_post);
    final_post_delay_ = delay;
}

int EParavoloSite::final_submissions() const {
    std::lock_guard lock(mutex_);
    return final_submissions_;
}

std::string EParavoloSite::page(const std::string& name) const { return server_.url(SERVICE_PREFIX + name); }

std::string EParavoloSite::config_script() const {
    std::lock_guard lock(mutex_);
    return "window.PAGE_CONFIG = " + config_.dump() + ";";
}

std::string EParavoloSite::agency_mode() const {
    std::lock_guard lock(mutex_);
    // A config without the key means "pdf", which is what an empty object gives.
    return config_.value("agency", "pdf");
}

}  // namespace pelora::test
