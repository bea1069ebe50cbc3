#include "eparavolo_site.h"

#include <httplib.h>

namespace pelora::test {

namespace {

constexpr const char* SERVICE_PREFIX = "/sgsisapps/eparavolo/public/";

}  // namespace

std::string agency_pdf_bytes() {
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
}

EParavoloSite::EParavoloSite()
    : server_([this](httplib::Server& routes) {
          routes.Get(std::string(SERVICE_PREFIX) + "page-config.js",
                     [this](const httplib::Request&, httplib::Response& response) {
                         response.set_content(config_script(), "application/javascript");
                     });
          // The agency copy answers with an attachment, as the live service does.
          routes.Get(std::string(SERVICE_PREFIX) + "agency-copy", [this](const httplib::Request&,
                                                                         httplib::Response& response) {
              const bool pdf = agency_mode() != "text";
              response.set_header("Content-Disposition", "attachment; filename=\"e-paravolo-foreas.pdf\"");
              response.set_content(pdf ? agency_pdf_bytes() : std::string("Η υπηρεσία δεν είναι διαθέσιμη."),
                                   pdf ? "application/pdf" : "application/octet-stream");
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

std::string EParavoloSite::page(const std::string& name) const { return server_.url(SERVICE_PREFIX + name); }

std::string EParavoloSite::config_script() const {
    std::lock_guard lock(mutex_);
    return "window.PAGE_CONFIG = " + config_.dump() + ";";
}

std::string EParavoloSite::agency_mode() const {
    std::lock_guard lock(mutex_);
    return config_.value("agency", "pdf");
}

}  // namespace pelora::test
