/*
 * Builds the service endpoints in layers: the defaults, then the settings file, then the
 * environment variable, each later layer overriding the earlier. Both sources pass every origin
 * through the same parser, which splits it into scheme, host and port and checks each part.
 * Failures travel up as an empty optional; only the loading step turns them into a log line and
 * carries on with what it had.
 */
#include "app/service_settings.h"

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "app/file_io.h"
#include "app/path_text.h"
#include "app/paths.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '-' || c == '.';
}

// Changes ASCII letters only and does not depend on the locale; bytes of other characters stay as
// they are and fail the host checks later.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A DNS name or a dotted IPv4 address: labels of letters, digits and hyphens.
bool valid_host_name(const std::string& host) {
    if (host.empty() || host.size() > 253 || host.front() == '.' || host.back() == '.') return false;
    // Counts the characters since the last dot. In "a..b" it is still 0 at the second dot, so the
    // empty label is refused; in "a-.b" the look back at host[i - 1] refuses the hyphen that ends
    // a label.
    std::size_t label = 0;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const char c = host[i];
        if (!is_host_character(c)) return false;
        if (c == '.') {
            if (label == 0 || host[i - 1] == '-') return false;
            label = 0;
        } else {
            if (label == 0 && c == '-') return false;
            if (++label > 63) return false;
        }
    }
    return host.back() != '-';
}

// "[...]" holding only hexadecimal digits, colons and dots.
bool valid_ipv6_literal(const std::string& host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
    for (std::size_t i = 1; i + 1 < host.size(); ++i) {
        const char c = host[i];
        const bool hex = is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != ':' && c != '.') return false;
    }
    return true;
}

// Compares against lower-case text, so the host must already have been through lower().
bool is_loopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    // 127.0.0.0/8, written as four decimal parts.
    if (!host.starts_with("127.")) return false;
    int parts = 0;
    std::size_t at = 0;
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string part = host.substr(at, end - at);
        if (part.empty() || part.size() > 3) return false;
        for (const char c : part) {
            if (!is_digit(c)) return false;
        }
        // At most three digits get here, so stoi cannot overflow.
        if (std::stoi(part) > 255) return false;
        ++parts;
        at = end + 1;
    }
    return parts == 4;
}

}  // namespace

// `endpoints` is this function's own copy. An error halfway through discards it with the origins
// already written, so a file is applied whole or not at all.
std::optional<ServiceEndpoints> parse_service_settings(const std::string& content,
                                                       ServiceEndpoints endpoints) {
    // The last argument turns exceptions off: malformed text gives a discarded value instead.
    const nlohmann::json document = nlohmann::json::parse(content, nullptr, false);
    if (document.is_discarded() || !document.is_object()) return std::nullopt;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() || *version != SERVICE_SETTINGS_VERSION) {
        return std::nullopt;
    }
    const std::pair<const char*, Endpoint*> services[] = {{"certification", &endpoints.certification},
                                                          {"driving_school", &endpoints.driving_school},
                                                          {"eparavolo", &endpoints.eparavolo}};
    for (const auto& [key, value] : document.items()) {
        if (key == "version") continue;
        Endpoint* target = nullptr;
        for (const auto& [name, endpoint] : services) {
            if (key == name) target = endpoint;
        }
        // An unknown member is most likely a misspelt service: better refused than ignored.
        if (target == nullptr || !value.is_string()) return std::nullopt;
        const auto origin = parse_service_origin(value.get<std::string>());
        if (!origin) return std::nullopt;
        *target = *origin;
    }
    return endpoints;
}

fs::path SERVICE_SETTINGS_PATH() { return DATA_DIRECTORY() / SERVICE_SETTINGS_FILE_NAME; }

std::optional<Endpoint> parse_service_origin(const std::string& text) {
    const auto separator = text.find("://");
    if (separator == std::string::npos) return std::nullopt;
    Endpoint endpoint;
    endpoint.scheme = lower(text.substr(0, separator));
    if (endpoint.scheme != "https" && endpoint.scheme != "http") return std::nullopt;

    std::string authority = text.substr(separator + 3);
    if (authority.ends_with('/')) authority.pop_back();
    std::string port;
    // An IPv6 address contains colons itself, so the one before the port is looked for only after
    // the closing bracket. The brackets stay part of the host, as both the literal check and the
    // loopback check expect.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        endpoint.host = lower(authority.substr(0, close + 1));
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            port = rest.substr(1);
            if (port.empty()) return std::nullopt;
        }
        if (!valid_ipv6_literal(endpoint.host)) return std::nullopt;
    } else {
        const auto colon = authority.find(':');
        endpoint.host = lower(authority.substr(0, colon));
        if (colon != std::string::npos) {
            port = authority.substr(colon + 1);
            if (port.empty()) return std::nullopt;
        }
        if (!valid_host_name(endpoint.host)) return std::nullopt;
    }
    if (!port.empty()) {
        // Five digits keep stoi within range; values such as 70000 are then refused by the range
        // check. Without a port in the text, endpoint.port keeps its initial value.
        if (port.size() > 5) return std::nullopt;
        for (const char c : port) {
            if (!is_digit(c)) return std::nullopt;
        }
        endpoint.port = std::stoi(port);
        if (endpoint.port < 1 || endpoint.port > 65535) return std::nullopt;
    }
    // Plain http would carry TAXISnet credentials in the clear: only to this machine.
    if (endpoint.scheme == "http" && !is_loopback(endpoint.host)) return std::nullopt;
    return endpoint;
}

ServiceSettings load_service_settings(const ServiceEndpoints& defaults) {
    ServiceSettings settings{defaults, {}};
    const fs::path file = SERVICE_SETTINGS_PATH();
    std::error_code error;
    // With the error code passed in, a failed lookup does not throw; it counts as no file and
    // gives no log line.
    if (fs::exists(file, error)) {
        const auto content = read_file(file);
        // A file that cannot be read and one that does not parse end alike here: no endpoints, one
        // log line.
        const auto endpoints = content ? parse_service_settings(*content, defaults) : std::nullopt;
        if (endpoints) {
            settings.endpoints = *endpoints;
        } else {
            settings.log_lines.push_back(
                "Το αρχείο ρυθμίσεων υπηρεσιών «" + path_to_utf8(file) +
                "» δεν είναι έγκυρο. Χρησιμοποιούνται οι προεπιλεγμένες διευθύνσεις.");
        }
    }
    const char* variable = std::getenv(SERVICE_ORIGIN_VARIABLE);
    // An empty variable counts as not set, so it is not reported.
    if (variable != nullptr && *variable != '\0') {
        if (const auto origin = parse_service_origin(variable)) {
            // Replaces all three services, including any the file has just moved.
            settings.endpoints = ServiceEndpoints{*origin, *origin, *origin};
        } else {
            settings.log_lines.push_back(std::string("Η μεταβλητή περιβάλλοντος ") + SERVICE_ORIGIN_VARIABLE +
                                         " δεν περιέχει έγκυρη διεύθυνση υπηρεσίας. Αγνοείται.");
        }
    }
    return settings;
}

}  // namespace pelora
