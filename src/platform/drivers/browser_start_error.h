#pragma once
// Why a browser session could not start, in the user's words: the driver is
// missing, the browser is missing, the two are of different versions, or the
// browser refuses the administrator user. The window shows the text unchanged.
#include <optional>
#include <string>

#include "app/errors.h"

namespace pelora {

class BrowserStartError : public AutomationError {
public:
    using AutomationError::AutomationError;
};

// "chromedriver", "msedgedriver" or "geckodriver"; empty for another name.
std::string driver_name_for(const std::string& browser_name);

// "Ο Firefox δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser."
std::string browser_missing_message(const std::string& browser_name);

// No driver anywhere and none fetched: names the driver and the browser and
// says where to put one. `version` (may be empty) is the browser's,
// `fetch_failure` what went wrong with the fetch (empty: none was tried).
std::string driver_missing_message(const std::string& browser_name, const std::string& version,
                                   const std::string& driver_folder, const std::string& fetch_failure);

// A driver made for another major version than the installed browser.
std::string version_mismatch_message(const std::string& browser_name, const std::string& driver_major,
                                     const std::string& browser_version);

// A fetch that failed and a driver that was passed over for its version: the
// fetch's cause first, then the version message.
std::string mismatch_after_failed_fetch_message(const std::string& browser_name, const std::string& driver_major,
                                               const std::string& browser_version,
                                               const std::string& fetch_failure);

// The driver index answered with something else than an index (a proxy's or a
// captive portal's page).
inline constexpr const char* UNEXPECTED_DRIVER_INDEX_TEXT =
    "Η λήψη του οδηγού απέτυχε: η απάντηση του διακομιστή δεν ήταν αυτή που περιμέναμε (ίσως λόγω "
    "διακομιστή μεσολάβησης).";
std::string unexpected_index_message(const std::string& browser_name, const std::string& driver_folder);

// The version numbers in a driver's "only supports ... version N / Current
// browser version is V" refusal.
struct VersionRefusal {
    std::string driver_major;
    std::string browser_version;
};
std::optional<VersionRefusal> parse_version_refusal(const std::string& driver_message);

// The text for a driver that was found but did not give a session, from the
// driver's own (English) error text. `as_administrator`: this program runs as
// root on Linux and the browser's sandbox was not switched off (it never is
// outside tests), so a Chromium browser that exits at start refused root.
std::string start_failure_message(const std::string& browser_name, const std::string& driver_message,
                                  bool driver_started, bool as_administrator);
// The log line that keeps the driver's own (English) first line, after a Greek sentence.
std::string start_failure_log_line(const std::string& browser_name, const std::string& driver_message);

}  // namespace pelora
