/*
 * Takes web addresses apart and puts them together as plain string work, with no network access
 * and no shared state. last_query_value runs an address through split_address, then walks the
 * query pair by pair, decoding with form_decode. candidate_filter_address takes the scheme and
 * authority from the same split and appends a value passed through form_encode. The two coding
 * functions mirror each other, so a filter text written into an address reads back unchanged.
 */
#include "driving_school/portal_address.h"

#include <cctype>

namespace pelora {

AddressParts split_address(std::string_view address) {
    AddressParts parts;
    std::string_view rest = address;
    // The fragment is cut before the query is looked for, so a "?" behind the "#" stays in the
    // fragment: "/a#b?c" gives path "/a", fragment "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        parts.fragment = rest.substr(hash + 1);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        parts.query = rest.substr(question + 1);
        rest = rest.substr(0, question);
    }
    // A scheme is letters, digits, "+", "-" and "." before the first ":", starting with a letter.
    if (const auto colon = rest.find(':'); colon != std::string_view::npos && colon > 0) {
        const std::string_view scheme = rest.substr(0, colon);
        const bool is_scheme = scheme.find_first_not_of(
                                   "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                   "0123456789+-.") == std::string_view::npos &&
                               std::isalpha(static_cast<unsigned char>(scheme.front()));
        if (is_scheme) {
            parts.scheme = scheme;
            rest = rest.substr(colon + 1);
        }
    }
    if (rest.starts_with("//")) {
        rest = rest.substr(2);
        const auto slash = rest.find('/');
        // Without a slash the count is npos, so the whole remainder becomes the authority and the
        // path stays empty; otherwise the path keeps its leading slash.
        parts.authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    parts.path = rest;
    return parts;
}

std::string form_encode(std::string_view value) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // isalnum depends on the locale, so the 0x80 bound keeps parts of multi-byte characters
        // out of this branch. "Σ" is the bytes CE A3 and becomes "%CE%A3".
        if (std::isalnum(byte) != 0 && byte < 0x80) {
            out += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        }
    }
    return out;
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::string form_decode(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < value.size() && hex_value(value[i + 1]) >= 0 &&
                   hex_value(value[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(value[i + 1]) * 16 + hex_value(value[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> last_query_value(std::string_view address, std::string_view key) {
    // The query is held in a local string because the views below point into it.
    const std::string query = split_address(address).query;
    std::optional<std::string> found;
    std::string_view rest = query;
    while (!rest.empty()) {
        const auto amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
        const auto equals = pair.find('=');
        if (form_decode(pair.substr(0, equals)) != key) continue;
        // Later matches overwrite earlier ones, so "name=a&name=b" yields "b". A key without "="
        // yields an empty string, which differs from no value at all.
        found = equals == std::string_view::npos ? std::string() : form_decode(pair.substr(equals + 1));
    }
    return found;
}

std::string candidate_filter_address(std::string_view current_address, const Endpoint& portal,
                                     std::string_view candidates_path, std::string_view query) {
    const AddressParts current = split_address(current_address);
    // A page without a host of its own (about:blank, data:) says nothing about
    // where the portal lives: the configured origin does.
    const std::string origin =
        current.authority.empty()
            ? portal.url("")
            : (current.scheme.empty() ? std::string("https") : current.scheme) + "://" + current.authority;
    // The path is joined without a separator, so it has to bring its own leading slash. The
    // current page's path, query and fragment are dropped.
    return origin + std::string(candidates_path) + "?name=" + form_encode(query);
}

}  // namespace pelora
