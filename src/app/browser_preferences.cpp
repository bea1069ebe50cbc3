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

// The file parsed as JSON, or nothing when it cannot be read, decoded or parsed.
std::optional<Json> read_preferences() {
    const fs::path path = BROWSER_PREFERENCES_PATH();
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return std::nullopt;
    const auto text = read_file(path);
    if (!text) return std::nullopt;
    // A byte-order mark is not part of a UTF-8 JSON document.
    if (text->rfind("\xEF\xBB\xBF", 0) == 0) return std::nullopt;
    try {
        return Json::parse(*text);
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string normalize_browser_name(std::optional<std::string_view> value) {
    std::string name = value ? trim(*value) : std::string();
    if (name == "Edge" || name == "MicrosoftEdge" || name == "msedge") name = "Microsoft Edge";
    const bool supported = std::any_of(SUPPORTED_BROWSERS.begin(), SUPPORTED_BROWSERS.end(),
                                       [&](const char* browser) { return name == browser; });
    return supported ? name : std::string(DEFAULT_BROWSER);
}

std::string load_default_browser() {
    const auto document = read_preferences();
    if (!document || !document->is_object()) return DEFAULT_BROWSER;
    const auto browsers = document->find("browsers");
    if (browsers == document->end()) return DEFAULT_BROWSER;
    if (!browsers->is_object()) return DEFAULT_BROWSER;
    const auto stored = browsers->find(PRODUCT_ID);
    if (stored == browsers->end() || !stored->is_string()) return DEFAULT_BROWSER;
    return normalize_browser_name(stored->get_ref<const std::string&>());
}

void save_default_browser(std::string_view browser_name) {
    const std::string name = normalize_browser_name(browser_name);

    Json document = {{"version", 1}, {"browsers", Json::object()}};
    if (auto existing = read_preferences(); existing && existing->is_object()) {
        for (auto& [key, value] : existing->items()) document[key] = std::move(value);
    }
    if (!document["browsers"].is_object()) document["browsers"] = Json::object();
    document["browsers"][PRODUCT_ID] = name;
    document["version"] = 1;

    const fs::path target = BROWSER_PREFERENCES_PATH();
    fs::create_directories(target.parent_path());
    fs::path temporary = target;
    temporary.replace_extension(".tmp");
    write_file_replacing(target, temporary, document.dump(2));
}

}  // namespace pelora
