/*
 * Turns what is known about a failed browser start into a Greek text for the user. Most builders
 * only join their arguments with the name from driver_name_for(), while start_failure_message()
 * has to work out the cause from the driver's English text: it tries the known causes in a fixed
 * order and ends in a general text. A version refusal goes through parse_version_refusal(), whose
 * two numbers feed version_mismatch_message(). No state is kept between calls.
 */
#include "platform/drivers/browser_start_error.h"

#include <algorithm>

namespace pelora {

namespace {

// Changes A to Z only, whatever the locale, so the bytes of UTF-8 text survive. The result is as
// long as the input, and parse_version_refusal() relies on that when it uses positions found in
// the lowercase copy on the original text.
std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return text;
}

// Case counts here, so callers pass text that went through lower() and a lowercase part.
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// The digits and dots that start at `at`.
std::string version_at(const std::string& text, std::size_t at) {
    // `at` may equal the text's size (the result is then empty) but must not exceed it, or
    // substr() throws.
    std::size_t end = at;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    // A version that ends a sentence brings the full stop along, so "131." is trimmed to "131".
    // Text that starts with neither digit nor dot gives an empty result, which
    // parse_version_refusal() reads as no version.
    std::string version = text.substr(at, end - at);
    while (!version.empty() && version.back() == '.') version.pop_back();
    return version;
}

// The driver's first line, short enough for a message box.
std::string first_line(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 200) line = line.substr(0, 200) + "…";
    return line;
}

// Browsers for which start_failure_message() may put a failed start down to the root user; Firefox
// is not among them.
bool chromium_family(const std::string& browser_name) {
    return browser_name == "Chrome" || browser_name == "Microsoft Edge";
}

}  // namespace

// Names must match exactly, capitals and blanks included.
std::string driver_name_for(const std::string& browser_name) {
    if (browser_name == "Chrome") return "chromedriver";
    if (browser_name == "Microsoft Edge") return "msedgedriver";
    if (browser_name == "Firefox") return "geckodriver";
    return {};
}

std::string browser_missing_message(const std::string& browser_name) {
    return "Ο " + browser_name + " δεν βρέθηκε σε αυτόν τον υπολογιστή. Επιλέξτε άλλον browser.";
}

std::string driver_missing_message(const std::string& browser_name, const std::string& version,
                                   const std::string& driver_folder, const std::string& fetch_failure) {
    const std::string driver = driver_name_for(browser_name);
    // The part before the first dot: "133.0.6943.53" gives "133". Without a dot the whole text is
    // taken, and an empty version stays empty, so the second message leaves out both the number
    // and its blank.
    const std::string major = version.substr(0, version.find('.'));
    if (fetch_failure.empty()) {
        return "Δεν βρέθηκε ο οδηγός (" + driver + ") που χρειάζεται ο " + browser_name +
               ". Τοποθετήστε τον οδηγό στον φάκελο «" + driver_folder +
               "» ή σε έναν φάκελο της διαδρομής PATH και δοκιμάστε ξανά, ή επιλέξτε άλλον browser.";
    }
    return "Ο οδηγός " + driver + " για τον " + browser_name + (major.empty() ? "" : " " + major) +
           " δεν βρέθηκε και δεν ήταν δυνατή η λήψη του (" + fetch_failure +
           "). Συνδεθείτε στο διαδίκτυο και δοκιμάστε ξανά ή τοποθετήστε τον οδηγό στον φάκελο «" +
           driver_folder + "».";
}

// The browser's version is shown in full, but the driver to get is named by its major part: with
// driver 131 and browser 133.0.6943.53 the text asks for driver version 133.
std::string version_mismatch_message(const std::string& browser_name, const std::string& driver_major,
                                     const std::string& browser_version) {
    const std::string driver = driver_name_for(browser_name);
    return "Ο οδηγός " + driver + " είναι για τον " + browser_name + " " + driver_major +
           ", ενώ σε αυτόν τον υπολογιστή είναι εγκατεστημένος ο " + browser_name + " " + browser_version +
           ". Χρειάζεται ο οδηγός " + driver + " της έκδοσης " +
           browser_version.substr(0, browser_version.find('.')) +
           ": αντικαταστήστε τον παλιό οδηγό ή αφαιρέστε τον, ώστε η εφαρμογή να κατεβάσει τον σωστό.";
}

// Ends with the complete text of version_mismatch_message(), so a change of wording there shows
// here too.
std::string mismatch_after_failed_fetch_message(const std::string& browser_name, const std::string& driver_major,
                                               const std::string& browser_version,
                                               const std::string& fetch_failure) {
    const std::string driver = driver_name_for(browser_name);
    return "Δεν ήταν δυνατή η λήψη του οδηγού " + driver + " " +
           browser_version.substr(0, browser_version.find('.')) + " (" + fetch_failure + "). " +
           version_mismatch_message(browser_name, driver_major, browser_version);
}

std::string unexpected_index_message(const std::string& browser_name, const std::string& driver_folder) {
    return std::string(UNEXPECTED_DRIVER_INDEX_TEXT) + " Ελέγξτε τη σύνδεση στο διαδίκτυο ή τοποθετήστε τον οδηγό " +
           driver_name_for(browser_name) + " στον φάκελο «" + driver_folder + "».";
}

std::optional<VersionRefusal> parse_version_refusal(const std::string& driver_message) {
    // chromedriver: "This version of ChromeDriver only supports Chrome version 131\n
    // Current browser version is 133.0.6943.53 with binary path ..."; msedgedriver
    // says the same of Microsoft Edge.
    const std::string text = lower(driver_message);
    const auto supports = text.find("only supports");
    if (supports == std::string::npos) return std::nullopt;
    // The search starts at "only supports" because the message opens with "This version of
    // ChromeDriver", and a search from the beginning would stop at that word.
    const auto version_word = text.find("version ", supports);
    const auto current = text.find("current browser version is ");
    if (version_word == std::string::npos || current == std::string::npos) return std::nullopt;
    // 8 is the length of "version ". In the example above the two positions point at "131" and
    // "133.0.6943.53", where version_at() stops at the line break and at the blank.
    VersionRefusal refusal{
        version_at(driver_message, version_word + 8),
        version_at(driver_message, current + std::string("current browser version is ").size())};
    // The message needs both numbers, so half a refusal counts as none and the caller goes on to
    // its other causes.
    if (refusal.driver_major.empty() || refusal.browser_version.empty()) return std::nullopt;
    return refusal;
}

std::string start_failure_message(const std::string& browser_name, const std::string& driver_message,
                                  bool driver_started, bool as_administrator) {
    const std::string driver = driver_name_for(browser_name);
    // Decided before anything else, without a look at driver_message: the causes below are read
    // from what a running driver reported.
    if (!driver_started) {
        return "Ο οδηγός " + driver + " που χρειάζεται ο " + browser_name +
               " δεν ξεκίνησε. Αντικαταστήστε τον με την έκδοση που ταιριάζει στον browser και δοκιμάστε "
               "ξανά.";
    }
    if (const auto refusal = parse_version_refusal(driver_message))
        return version_mismatch_message(browser_name, refusal->driver_major, refusal->browser_version);
    const std::string text = lower(driver_message);
    // chromedriver: "cannot find Chrome binary", "no chrome binary at ...";
    // geckodriver: "unable to find binary in default location".
    if (contains(text, "binary") &&
        (contains(text, "cannot find") || contains(text, "unable to find") ||
         contains(text, "no chrome binary") || contains(text, "no msedge binary")))
        return browser_missing_message(browser_name);
    // Reached by elimination: the driver's text is not consulted, so this test must stay after the
    // version and missing-browser checks, or it would claim those failures too when running as
    // root.
    if (as_administrator && chromium_family(browser_name)) {
        return "Ο " + browser_name +
               " δεν μπορεί να ξεκινήσει όταν η εφαρμογή εκτελείται από τον χρήστη διαχειριστή (root): "
               "αρνείται "
               "να λειτουργήσει χωρίς την προστασία του (sandbox). Ανοίξτε την εφαρμογή από τον δικό σας, "
               "απλό "
               "λογαριασμό χρήστη.";
    }
    // Whatever matched no known cause ends here, including Firefox under root. The driver's own
    // words are left out; start_failure_log_line() is what carries them.
    return "Ο " + browser_name + " δεν άνοιξε. Δοκιμάστε ξανά ή επιλέξτε άλλον browser.";
}

std::string start_failure_log_line(const std::string& browser_name, const std::string& driver_message) {
    return "Ο " + browser_name + " δεν άνοιξε. Ο οδηγός " + driver_name_for(browser_name) +
           " ανέφερε: " + first_line(driver_message);
}

}  // namespace pelora
