// Arbitrary bytes as the service settings file and as one origin: nothing but
// an empty result may come out, and every endpoint that is accepted is one the
// product may use (https, or http to this machine only) and reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/service_settings.h"

namespace {

void check(const pelora::Endpoint& endpoint) {
    if (endpoint.scheme != "https" && endpoint.scheme != "http") __builtin_trap();
    if (endpoint.host.empty() || endpoint.port < 0 || endpoint.port > 65535) __builtin_trap();
    const std::string origin = endpoint.url("/").substr(0, endpoint.url("/").size() - 1);
    const auto again = pelora::parse_service_origin(origin);
    if (!again || again->scheme != endpoint.scheme || again->host != endpoint.host ||
        again->port != endpoint.port)
        __builtin_trap();
    if (endpoint.scheme == "http" && endpoint.host != "localhost" && endpoint.host != "[::1]" &&
        !endpoint.host.starts_with("127."))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (const auto origin = pelora::parse_service_origin(text)) check(*origin);

    const pelora::ServiceEndpoints defaults{
        {"https", "a.example", 0}, {"https", "b.example", 0}, {"https", "c.example", 8443}};
    if (const auto endpoints = pelora::parse_service_settings(text, defaults)) {
        check(endpoints->certification);
        check(endpoints->driving_school);
        check(endpoints->eparavolo);
    }
    return 0;
}
