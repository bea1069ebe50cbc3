#pragma once
// The browser choice and the preference file that remembers it.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace pelora {

// Also the order of the browser list in the window. Names compare exactly, with case.
inline constexpr std::array<const char*, 3> SUPPORTED_BROWSERS = {"Firefox", "Chrome", "Microsoft Edge"};
inline constexpr const char* DEFAULT_BROWSER = "Firefox";

// Trimmed; "Edge", "MicrosoftEdge" and "msedge" become "Microsoft Edge"; anything
// that is not then one of SUPPORTED_BROWSERS gives DEFAULT_BROWSER. Never fails.
std::string normalize_browser_name(std::optional<std::string_view> value);

// This program's stored browser, or DEFAULT_BROWSER when the file is missing,
// unreadable or malformed. Never fails and never rewrites the file.
std::string load_default_browser();

// The same two steps on the file's text, for callers that hold it already:
// the stored browser (DEFAULT_BROWSER when the text is not a valid preference
// file) and the text with that browser stored, every other member kept.
std::string default_browser_from_text(std::string_view text);
std::string preferences_text_with_browser(std::optional<std::string_view> existing_text,
                                          std::string_view browser_name);

// Whether the preference file names a browser for this program at all (a
// person who has never chosen one gets a browser that works here instead of
// DEFAULT_BROWSER; a stored choice is never changed behind their back).
bool browser_choice_stored_in_text(std::string_view text);
bool browser_choice_stored();

// Whether the text is a preference file this program can read (a JSON object);
// a file that is not is damaged, and is set aside rather than replaced.
bool is_browser_preferences_text(std::string_view text);

// Stores the normalised name under PRODUCT_ID, keeping every other member of the
// file. Writes "browser_preferences.tmp" and renames it over the file; a
// damaged file is first set aside under a dated name (set_aside_damaged_file),
// never replaced. An input/output failure reaches the caller as a
// std::filesystem::filesystem_error with the system's code.
void save_default_browser(std::string_view browser_name);

}  // namespace pelora
