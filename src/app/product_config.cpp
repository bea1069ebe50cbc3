/*
 * Supplies the product's names and the addresses of its outside services. Build settings enter
 * through macros, and each service address is put together by Endpoint::url from an endpoint and a
 * fixed path, so changing the endpoints moves every page address with them.
 */
#include "app/product_config.h"

#include "app/product_config_values.h"

namespace pelora {

const char* const DOWNLOAD_FOLDER_NAME = PELORA_DOWNLOAD_FOLDER_NAME;
const char* const DOCUMENT_CREATOR = PELORA_DOCUMENT_CREATOR;

std::string window_title() {
    std::string title = PRODUCT_NAME;
    title += " \u2014 ";  // blank, em dash, blank
    title += WINDOW_SUFFIX;
    return title;
}

std::string Endpoint::url(const std::string& path) const {
    std::string text = scheme;
    text += "://";
    text += host;
    if (port != 0) {
        text += ':';
        text += std::to_string(port);
    }
    text += path;
    return text;
}

std::string ServiceEndpoints::START_URL() const { return certification.url("/start/"); }
std::string ServiceEndpoints::DRIVING_SCHOOL_LOGIN_URL() const {
    return driving_school.url("/driving-school-login");
}
std::string ServiceEndpoints::DRIVING_SCHOOL_CANDIDATES_URL() const {
    return driving_school.url("/driving-school/candidates");
}
std::string ServiceEndpoints::EPARAVOLO_WELCOME_URL() const {
    return eparavolo.url("/sgsisapps/eparavolo/public/welcome.htm");
}

ServiceEndpoints ServiceEndpoints::all_on(const std::string& scheme, const std::string& host, int port) {
    const Endpoint endpoint{scheme, host, port};
    return ServiceEndpoints{endpoint, endpoint, endpoint};
}

ServiceEndpoints default_service_endpoints() {
    // Filled by position, so the order must match the fields of ServiceEndpoints; swapped hosts
    // would still compile.
    return ServiceEndpoints{Endpoint{"https", PELORA_CERTIFICATION_HOST, 0},
                            Endpoint{"https", PELORA_DRIVING_SCHOOL_HOST, 0},
                            Endpoint{"https", PELORA_EPARAVOLO_HOST, 0}};
}

}  // namespace pelora
