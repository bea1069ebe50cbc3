#include "eparavolo_site.h"

#include <httplib.h>

#include <fstream>
#include <sstream>

namespace pelora::test {

namespace {

constexpr const char* SERVICE_PREFIX = "/sgsisapps/eparavolo/public/";

std::string read_page(const std::string& name) {
    std::ifstream file(fixture_sites_directory() + "/eparavolo/" + name, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

}  // namespace

std::string agency_pdf_bytes() {
    return "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
           "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
           "trailer << /Root 1 0 R >>\n%%EOF\n";
}

EParavoloSite::EParavoloSite()
    : server_([this](httplib::Server& routes) {
          routes.Get(std::string(SERVICE_PREFIX) + "fixture-config.js",
                     [this](const httplib::Request&, httplib::Response& response) {
                         response.set_content(config_script(), "application/javascript");
                     });
          routes.Get(std::string(SERVICE_PREFIX) + "([a-z]+\\.htm)",
                     [](const httplib::Request& request, httplib::Response& response) {
                         const std::string content = read_page(request.matches[1].str());
                         if (content.empty()) {
                             response.status = 404;
                             return;
                         }
                         response.set_content(content, "text/html; charset=utf-8");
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
    return "window.FIXTURE = " + config_.dump() + ";";
}

std::string EParavoloSite::agency_mode() const {
    std::lock_guard lock(mutex_);
    return config_.value("agency", "pdf");
}

}  // namespace pelora::test
