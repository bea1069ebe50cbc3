#pragma once
// The addresses of the three outside services as run-time settings. The build's
// hosts are the defaults; a settings file in the data folder can move each
// service, and an environment variable can point all three at one origin (a
// local copy of the services, for testing an installed program).
//
// service_endpoints.json:
//   {"version": 1,
//    "certification": "https://host", "driving_school": "https://host:8443",
//    "eparavolo": "https://host"}            every origin optional
//
// An origin is scheme://host[:port] with nothing after it but an optional "/".
// https is accepted for any host, http only for loopback addresses.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/product_config.h"

namespace pelora {

inline constexpr const char* SERVICE_SETTINGS_FILE_NAME = "service_endpoints.json";
inline constexpr const char* SERVICE_ORIGIN_VARIABLE = "PELORA_SERVICE_ORIGIN";
inline constexpr int SERVICE_SETTINGS_VERSION = 1;

// DATA_DIRECTORY/service_endpoints.json
std::filesystem::path SERVICE_SETTINGS_PATH();

// The endpoint of an origin, or nothing when the text is not an acceptable origin.
std::optional<Endpoint> parse_service_origin(const std::string& text);

// The endpoints of a settings file's text over `defaults`, or nothing when any
// part of it is not valid.
std::optional<ServiceEndpoints> parse_service_settings(const std::string& content, ServiceEndpoints defaults);

struct ServiceSettings {
    ServiceEndpoints endpoints;
    // Greek log lines for the window: a settings file or variable that was not used.
    std::vector<std::string> log_lines;
};

// The defaults, then the settings file where it exists and is valid as a whole,
// then the environment variable where it is set and valid. A malformed file or
// value changes nothing and gives one log line that names it.
ServiceSettings load_service_settings(const ServiceEndpoints& defaults = default_service_endpoints());

}  // namespace pelora
