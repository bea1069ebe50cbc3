#pragma once
// Product identity and the few settings of the product: the download folder's
// name, the creator written into generated PDFs, and the hosts of the three
// outside services (build settings, see the top-level CMakeLists.txt).
#include <string>

namespace pelora {

inline constexpr const char* PRODUCT_NAME = "Pelora PDF Basic Professional";
inline constexpr const char* WINDOW_SUFFIX = "3.3.2";
inline constexpr const char* HEADER_TITLE = "Harnelo Verdanto";
// Key of this program's entry in the browser preference file.
inline constexpr const char* PRODUCT_ID = "pelora-pdf-professional";

// "Pelora PDF Basic Professional — 3.3.2" (blank, em dash, blank).
std::string window_title();

extern const char* const DOWNLOAD_FOLDER_NAME;
extern const char* const DOCUMENT_CREATOR;

// Where one outside service lives. The product speaks https to the configured
// hosts; tests point every service at a fixture server on 127.0.0.1 over http.
struct Endpoint {
    std::string scheme = "https";
    std::string host;
    int port = 0;  // 0: the scheme's default port

    // scheme://host[:port] followed by `path` (which starts with "/").
    [[nodiscard]] std::string url(const std::string& path) const;
};

struct ServiceEndpoints {
    Endpoint certification;   // the document-certification service
    Endpoint driving_school;  // the driving-school portal (sign-in and candidates)
    Endpoint eparavolo;       // the e-Paravolo fee service

    [[nodiscard]] std::string START_URL() const;
    [[nodiscard]] std::string DRIVING_SCHOOL_LOGIN_URL() const;
    [[nodiscard]] std::string DRIVING_SCHOOL_CANDIDATES_URL() const;
    [[nodiscard]] std::string EPARAVOLO_WELCOME_URL() const;

    // Every service on one host, for example a local fixture server.
    static ServiceEndpoints all_on(const std::string& scheme, const std::string& host, int port);
};

// Part of the address of the e-Paravolo request form.
inline constexpr const char* EPARAVOLO_CREATE_URL_FRAGMENT = "/eparavolo/public/create.htm";

// The hosts the product was built with.
ServiceEndpoints default_service_endpoints();

}  // namespace pelora
