// The candidate search of the driving-school portal: the filter field of the
// candidates list, the links of the table, and the user's choice among them.
// The list filters as the user types and normally writes the filter into its
// address as "?name=…"; when it does not, the filtered address is opened directly.
#include <algorithm>
#include <string>

#include "app/errors.h"
#include "app/text.h"
#include "driving_school/driving_school_portal.h"
#include "driving_school/portal_address.h"
#include "driving_school/portal_steps.h"

namespace pelora {

namespace {

using portal::say;
using portal::wait_for;

constexpr const char* CANDIDATE_LINKS_CSS =
    "a.font-weight-bold[href*='/driving-school/candidates/'], a.font-weight-bold[href*='/candidates/']";
constexpr const char* CANDIDATES_PATH = "/driving-school/candidates";

// Sets the field's value the way the framework's own input handling would see
// it: the native value setter of input elements, then input, change and keyup.
constexpr const char* NATIVE_VALUE_SCRIPT = R"JS(
const field = arguments[0];
const setter = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value').set;
setter.call(field, arguments[1]);
field.dispatchEvent(new Event('input', {bubbles: true}));
field.dispatchEvent(new Event('change', {bubbles: true}));
field.dispatchEvent(new KeyboardEvent('keyup', {bubbles: true, key: 'Unidentified'}));
)JS";

// Compares the very end of the address: one ending in "/12/view" passes, while "/12/edit" or
// "/12/view?tab=1" does not.
bool leads_to_record(const std::string& href) { return href.ends_with("/view") || href.ends_with("/create"); }

// The value is trimmed, so a query compared with it must be trimmed too, or the two could never be
// equal.
std::string field_value(const WebElement& field) { return trim(field.get_property_text("value")); }

// The runs of exactly nine ASCII digits in a row's text: the tax numbers it shows.
std::vector<std::string> nine_digit_numbers(const std::string& text) {
    // Works on bytes. Greek letters in UTF-8 contain no byte in the range of ASCII digits, so they
    // simply end a run.
    std::vector<std::string> numbers;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] < '0' || text[at] > '9') {
            ++at;
            continue;
        }
        // The whole run is measured before its length is tested, so a longer number yields nothing
        // instead of its first nine digits: "2100000000 123456789" gives only "123456789".
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
        if (at - start == 9) numbers.push_back(text.substr(start, 9));
    }
    return numbers;
}

// A single result is opened without a question, unless its row shows tax
// numbers and none of them is the PDF's: then the user decides.
bool single_result_confirmed(PeloraAutomation& run, const std::string& row, const std::string& tax_id) {
    // Without a tax number from the PDF there is nothing to compare. A row that shows no
    // nine-digit number does not contradict the PDF either, so both cases pass without a question.
    if (tax_id.empty()) return true;
    const auto numbers = nine_digit_numbers(row);
    if (numbers.empty() || std::find(numbers.begin(), numbers.end(), tax_id) != numbers.end()) return true;
    return portal::ask_yes_no(run, "Έλεγχος μαθητή",
                              "Ο μαθητής που βρέθηκε (" + row + ") έχει άλλο Α.Φ.Μ. από αυτό του PDF (" +
                                  tax_id + "). Να γίνει η μεταφόρτωση σε αυτόν τον μαθητή;");
}

}  // namespace

std::vector<WebElement> DrivingSchoolPortal::_candidate_links(WebDriver& driver) {
    std::vector<std::string> addresses;
    std::vector<WebElement> links;
    for (const auto& link : _visible(driver.find_elements(By::css, CANDIDATE_LINKS_CSS))) {
        std::string href;
        // The table may be drawn again between finding a link and reading it. Such a link is left
        // out, so one stale element does not fail the whole reading.
        try {
            href = link.get_property_text("href");
        } catch (const StaleElementReferenceError&) {
            continue;
        }
        if (!leads_to_record(href)) continue;
        // Both bold links of a row lead to the same record: one entry, where the address first occurs.
        std::size_t index = 0;
        while (index < addresses.size() && addresses[index] != href) ++index;
        if (index == addresses.size()) {
            addresses.push_back(href);
            links.push_back(link);
        } else {
            // The later link replaces the earlier one but keeps its position: addresses A, A, B
            // give two entries, the second link of A and then the link of B.
            links[index] = link;
        }
    }
    return links;
}

// Makes up to three attempts, and each finds the field anew, since a redrawn page makes the old
// element useless. Success means that the field holds exactly the query, which must arrive
// trimmed. Timeouts and driver errors only use up an attempt; the caller turns false into an
// error.
bool DrivingSchoolPortal::type_candidate_query(PeloraAutomation& run, WebDriver& driver,
                                               const std::string& query) {
    const Timeouts& limits = run.timeouts;
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            const WebElement field = *wait_for(
                run, [&] { return portal::find_search_field(driver); }, limits.default_timeout,
                limits.poll_interval);
            run._click(driver, field);
            // Selects the old text so that Backspace clears it; otherwise the query would be added
            // to an earlier filter. KEY_NULL releases Control, so that what follows is typed as
            // plain keys.
            field.send_keys(std::string(KEY_CONTROL) + "a" + KEY_NULL);
            field.send_keys(KEY_BACKSPACE);
            field.send_keys(query);
            // The script runs only when the typed keys did not leave the exact query in the field.
            // The value is then read again, so the script's result is checked as well.
            if (field_value(field) != query) {
                driver.execute_script(NATIVE_VALUE_SCRIPT, Json::array({field, query}));
            }
            if (field_value(field) == query) return true;
        } catch (const WaitTimeoutError&) {
        } catch (const WebDriverError&) {
        }
    }
    return false;
}

// Requires the whole value of "name" to equal the query. An address without that parameter gives
// false, so a wait on this check goes on.
bool DrivingSchoolPortal::address_carries_query(WebDriver& driver, const std::string& query) {
    const auto value = last_query_value(driver.current_url(), "name");
    return value && *value == query;
}

// Types the query, makes sure that the portal took it, waits for the table to settle and reads the
// links. An empty result means that nothing was found; a filter that could not be applied throws
// instead.
std::vector<WebElement> DrivingSchoolPortal::_apply_candidate_filter(PeloraAutomation& run, WebDriver& driver,
                                                                     const std::string& query_text) {
    const Timeouts& limits = run.timeouts;
    const std::string query = trim(query_text);
    if (!type_candidate_query(run, driver, query)) {
        throw AutomationError("Δεν ήταν δυνατή η συμπλήρωση του επωνύμου στο φίλτρο μαθητών.");
    }

    try {
        wait_for(
            run, [&] { return address_carries_query(driver, query); }, limits.portal_query_in_url,
            limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        // The list filtered without writing its address: open the filtered address itself.
        driver.get(candidate_filter_address(driver.current_url(), run.endpoints.driving_school,
                                            CANDIDATES_PATH, query));
        // The address was just opened anew, so the search field has to be back before the address
        // is checked. If either wait runs out, the filter counts as refused.
        try {
            wait_for(
                run, [&] { return portal::find_search_field(driver); }, limits.default_timeout,
                limits.poll_interval);
            wait_for(
                run, [&] { return address_carries_query(driver, query); }, limits.portal_query_in_rebuilt_url,
                limits.poll_interval);
        } catch (const WaitTimeoutError&) {
            throw AutomationError("Το φίλτρο μαθητών δεν δέχτηκε το επώνυμο.");
        }
    }

    // The pause comes before the check for busy indicators: one that appears a moment late would
    // otherwise be missed, and the old rows would be read as results.
    portal::pause(limits.portal_filter_settle);
    try {
        wait_for(
            run, [&] { return _visible(driver.find_elements(By::css, portal::BUSY_INDICATOR_CSS)).empty(); },
            limits.portal_busy, limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        // A spinner that never leaves does not stop the reading of the results.
    }
    portal::pause(limits.portal_results_settle);
    return _candidate_links(driver);
}

// Uses the text of the nearest table row, or the link's own text outside a table. If that is
// blank, number gives a label such as "Αποτέλεσμα 2", so no choice is shown empty.
std::string DrivingSchoolPortal::result_row_label(const WebElement& link, std::size_t number) {
    std::string text;
    try {
        text = link.find_element(By::xpath, "ancestor::tr[1]").text();
    } catch (const NoSuchElementError&) {
        text = link.text();
    }
    text = collapse_white_space(text);
    return text.empty() ? "Αποτέλεσμα " + std::to_string(number) : text;
}

// Returns true once the chosen record's link has been clicked, and false when the user declines or
// gives no answer. Finding no candidate after all searches is an error, not a false.
bool DrivingSchoolPortal::_choose_candidate(PeloraAutomation& run, WebDriver& driver,
                                            const std::string& surname, const std::string& tax_id) {
    say(run, "Αναζήτηση μαθητή στη σχολή οδηγών…");
    std::string query = surname;
    auto results = _apply_candidate_filter(run, driver, query);

    // The conditions run in order, so the user is asked only when the surname found nothing and
    // the PDF gave a tax number that has not just been searched for.
    if (results.empty() && !tax_id.empty() && query != tax_id &&
        portal::ask_yes_no(run, "Εναλλακτική αναζήτηση με Α.Φ.Μ.",
                           "Δεν βρέθηκε αποτέλεσμα με το επώνυμο. Στο PDF αναγνωρίστηκε το Α.Φ.Μ. " + tax_id +
                               ". Θέλετε να γίνει αναζήτηση με αυτό;")) {
        say(run, "Δοκιμή αναζήτησης με το επιβεβαιωμένο Α.Φ.Μ.…");
        query = tax_id;
        results = _apply_candidate_filter(run, driver, query);
    }

    // Allows at most two new searches and stops at the first that finds something. A dismissed or
    // blank answer ends the whole choice.
    for (int retype = 0; retype < 2 && results.empty(); ++retype) {
        const auto answer = portal::ask_text(
            run, "Δεν βρέθηκε μαθητής",
            "Δεν βρέθηκε αποτέλεσμα. Πληκτρολογήστε ξανά επώνυμο ή Α.Φ.Μ. για νέα αναζήτηση:", query);
        if (!answer || trim(*answer).empty()) return false;
        query = trim(*answer);
        results = _apply_candidate_filter(run, driver, query);
    }
    if (results.empty()) throw AutomationError("Δεν βρέθηκε μαθητής με τα στοιχεία αναζήτησης.");

    // Each result's row label and address; rows that the table re-draws meanwhile are read again.
    bool first_reading = true;
    const std::vector<PromptOption> rows = run.with_fresh_elements(
        [&] {
            // The first reading uses the links already found. A repeated one must search the page
            // again, because the old elements would be just as stale the second time.
            const std::vector<WebElement> links = first_reading ? results : _candidate_links(driver);
            first_reading = false;
            std::vector<PromptOption> read;
            for (std::size_t i = 0; i < links.size(); ++i)
                read.push_back({result_row_label(links[i], i + 1), links[i].get_property_text("href")});
            return read;
        },
        "Αποτελέσματα αναζήτησης μαθητή");
    if (rows.empty()) throw AutomationError("Δεν βρέθηκε μαθητής με τα στοιχεία αναζήτησης.");

    // Each row's value is its address, so chosen identifies the record even after the elements on
    // the page have been replaced.
    std::string chosen = rows.front().value;
    // The tax number is compared only for a single result. With two or more rows the user sees
    // their labels and decides.
    if (rows.size() == 1 && !single_result_confirmed(run, rows.front().label, tax_id)) return false;
    if (rows.size() >= 2) {
        const std::vector<PromptOption>& options = rows;
        const auto answer =
            portal::ask_choice(run, "Επιλογή μαθητή",
                               "Βρέθηκαν περισσότερες από μία εγγραφές. Επιλέξτε τον σωστό μαθητή:", options);
        if (!answer) return false;
        chosen = *answer;
    }

    run._click(
        driver,
        [&] {
            // The link is found again by address right before the click, since the table may have
            // changed while the user was deciding. _candidate_links gives each address once, so
            // the size is 1 if the record is still listed and 0 if it has gone.
            std::vector<WebElement> matching;
            for (const auto& link : _candidate_links(driver)) {
                if (link.get_property_text("href") == chosen) matching.push_back(link);
            }
            if (matching.size() != 1)
                throw AutomationError("Η επιλεγμένη εγγραφή μαθητή δεν είναι πλέον διαθέσιμη.");
            return matching.front();
        },
        "Η επιλεγμένη εγγραφή μαθητή δεν είναι πλέον διαθέσιμη.");
    return true;
}

}  // namespace pelora
