/*
 * Keeps the chosen browser in a JSON file, under the member "browsers" and there under PRODUCT_ID.
 * The functions that take text do the parsing and merging, and those that work on the file add the
 * reading and writing around them. Loading falls back to DEFAULT_BROWSER at each step that fails.
 * Saving reads the old text, sets a damaged file aside, merges the choice into what was there and
 * writes the result through a temporary file.
 */
#include "app/browser_preferences.h"

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/file_io.h"
#include "app/paths.h"
#include "app/product_config.h"
#include "app/text.h"

namespace pelora {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Nesting deeper than this is no preference file: written back with indentation,
// a few hundred kilobytes of brackets would grow to gigabytes.
constexpr int MAX_PREFERENCES_DEPTH = 32;

// The text parsed as a JSON object, or nothing when it is not one.
std::optional<Json> parse_preferences(std::string_view text) {
    // A byte-order mark is not part of a UTF-8 JSON document.
    if (text.starts_with("\xEF\xBB\xBF")) return std::nullopt;
    // The callback just takes note of the depth; returning false from it would drop values from
    // the document instead of refusing the whole text.
    bool too_deep = false;
    const Json::parser_callback_t measure_depth = [&](int depth, Json::parse_event_t, Json&) {
        if (depth > MAX_PREFERENCES_DEPTH) too_deep = true;
        return true;
    };
    // With false as the last argument, a syntax error gives a discarded value instead of an
    // exception.
    Json document = Json::parse(text, measure_depth, false);
    if (too_deep || document.is_discarded() || !document.is_object()) return std::nullopt;
    return document;
}

// The file's text, or nothing when it cannot be read.
std::optional<std::string> read_preferences_text() {
    const fs::path path = BROWSER_PREFERENCES_PATH();
    std::error_code error;
    // With an error code argument, a missing file or a folder gives false here and does not throw.
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    return read_file(path);
}

}  // namespace

std::string normalize_browser_name(std::optional<std::string_view> value) {
    std::string name = value ? trim(*value) : std::string();
    // Comes before the exact comparison: "msedge" becomes "Microsoft Edge", while "edge" matches
    // nothing and gives "Firefox".
    if (name == "Edge" || name == "MicrosoftEdge" || name == "msedge") name = "Microsoft Edge";
    const bool supported = std::any_of(SUPPORTED_BROWSERS.begin(), SUPPORTED_BROWSERS.end(),
                                       [&](const char* browser) { return name == browser; });
    return supported ? name : std::string(DEFAULT_BROWSER);
}

std::string default_browser_from_text(std::string_view text) {
    const auto document = parse_preferences(text);
    if (!document) return DEFAULT_BROWSER;
    const auto browsers = document->find("browsers");
    // The file can hold any JSON type at each level, so the type is checked before each step down;
    // get_ref on something other than a string would throw.
    if (browsers == document->end() || !browsers->is_object()) return DEFAULT_BROWSER;
    const auto stored = browsers->find(PRODUCT_ID);
    if (stored == browsers->end() || !stored->is_string()) return DEFAULT_BROWSER;
    return normalize_browser_name(stored->get_ref<const std::string&>());
}

// Asks for a string, not for a supported name: a stored "Opera" counts as a choice here, while
// default_browser_from_text turns it into "Firefox".
bool browser_choice_stored_in_text(std::string_view text) {
    const auto document = parse_preferences(text);
    if (!document) return false;
    const auto browsers = document->find("browsers");
    if (browsers == document->end() || !browsers->is_object()) return false;
    const auto stored = browsers->find(PRODUCT_ID);
    return stored != browsers->end() && stored->is_string();
}

bool browser_choice_stored() {
    const auto text = read_preferences_text();
    return text && browser_choice_stored_in_text(*text);
}

std::string load_default_browser() {
    const auto text = read_preferences_text();
    return text ? default_browser_from_text(*text) : std::string(DEFAULT_BROWSER);
}

std::string preferences_text_with_browser(std::optional<std::string_view> existing_text,
                                          std::string_view browser_name) {
    // An ordered object keeps the order of insertion, so "version" and "browsers" stand first and
    // further members of the existing text follow them.
    Json document = {{"version", 1}, {"browsers", Json::object()}};
    if (auto existing = existing_text ? parse_preferences(*existing_text) : std::nullopt) {
        for (auto& [key, value] : existing->items()) document[key] = std::move(value);
    }
    // The existing text may have replaced "browsers" with another type, and indexing a string or
    // number by key would throw.
    if (!document["browsers"].is_object()) document["browsers"] = Json::object();
    document["browsers"][PRODUCT_ID] = normalize_browser_name(browser_name);
    // Set after the merge, which may have brought in another value.
    document["version"] = 1;
    return document.dump(2);
}

bool is_browser_preferences_text(std::string_view text) { return parse_preferences(text).has_value(); }

void save_default_browser(std::string_view browser_name) {
    auto existing = read_preferences_text();
    const fs::path target = BROWSER_PREFERENCES_PATH();
    if (existing && !is_browser_preferences_text(*existing)) {
        set_aside_damaged_file(target);
        existing.reset();
    }
    const std::string content = preferences_text_with_browser(
        existing ? std::optional<std::string_view>(*existing) : std::nullopt, browser_name);
    // Needed before the write, because the temporary file is created in this same folder.
    fs::create_directories(target.parent_path());
    fs::path temporary = target;
    temporary.replace_extension(".tmp");
    write_file_replacing(target, temporary, content);
}

}  // namespace pelora
