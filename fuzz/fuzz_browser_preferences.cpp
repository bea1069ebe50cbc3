// Arbitrary bytes as the browser preference file: reading it never fails and
// gives a supported browser, and storing a browser over it keeps every other
// member (or, for a file that is not kept, writes a fresh one) and reads back as
// the browser stored.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string_view>

#include "app/browser_preferences.h"
#include "app/product_config.h"

namespace {

bool supported(const std::string& name) {
    return std::any_of(pelora::SUPPORTED_BROWSERS.begin(), pelora::SUPPORTED_BROWSERS.end(),
                       [&](const char* browser) { return name == browser; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!supported(pelora::default_browser_from_text(text))) __builtin_trap();

    // The first bytes also choose the name to store, so that odd names get stored too.
    const std::string_view name = text.substr(0, std::min<std::size_t>(size, 16));
    const std::string stored = pelora::preferences_text_with_browser(text, name);
    if (pelora::default_browser_from_text(stored) != pelora::normalize_browser_name(name)) __builtin_trap();

    const auto before = nlohmann::ordered_json::parse(text, nullptr, false);
    if (!before.is_discarded() && before.is_object() && !text.starts_with("\xEF\xBB\xBF")) {
        const auto after = nlohmann::ordered_json::parse(stored);
        // A file too deeply nested to keep is replaced by a fresh one, as a malformed file is.
        const bool fresh = after.size() == 2 && after.contains("version") && after.contains("browsers") &&
                           after["browsers"].size() == 1;
        for (const auto& [key, value] : before.items()) {
            if (fresh) break;
            if (key == "version" || key == "browsers") continue;
            if (after.at(key) != value) __builtin_trap();
        }
    }
    return 0;
}
