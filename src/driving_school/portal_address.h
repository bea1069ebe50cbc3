#pragma once
// Addresses of the driving-school portal: reading the candidate filter out of
// the current address and building the filter address when the page does not
// write it itself.
#include <optional>
#include <string>
#include <string_view>

#include "app/product_config.h"

namespace pelora {

// The parts of an absolute address "scheme://authority/path?query#fragment";
// a part that is absent is empty.
struct AddressParts {
    std::string scheme;
    std::string authority;  // host[:port]
    std::string path;
    std::string query;
    std::string fragment;
};

AddressParts split_address(std::string_view address);

// Form encoding of a query value: letters, digits and "-._~" stay, a space
// becomes "+", every other byte of the UTF-8 text is percent-encoded.
std::string form_encode(std::string_view value);
// The reverse: "+" is a space, "%XX" a byte; a malformed escape stays as it is.
std::string form_decode(std::string_view value);

// The decoded value of the last `key` in the address's query, or nothing.
std::optional<std::string> last_query_value(std::string_view address, std::string_view key);

// The candidates page filtered by `query`: the scheme and host of `current_address`
// (scheme "https" when it names none) or, when it names no host, the configured
// portal origin; the candidates path; "?name=" and the form-encoded query.
std::string candidate_filter_address(std::string_view current_address, const Endpoint& portal,
                                     std::string_view candidates_path, std::string_view query);

}  // namespace pelora
