// Sign-in to the driving-school portal through TAXISnet and the way to its
// candidates list. The portal's sign-in button may lead to the TAXISnet
// sign-in page, straight to the authorization page or straight into the
// portal; the portal state tells which.
#include <string>

#include "app/errors.h"
#include "app/text.h"
#include "driving_school/driving_school_portal.h"
#include "driving_school/portal_steps.h"

namespace pelora {

namespace {

using portal::say;
using portal::wait_for;

constexpr const char* SIGN_IN_BUTTON_XPATH =
    "//*[self::button or self::a][contains(normalize-space(.), 'Σύνδεση μέσω Taxisnet')]";
constexpr const char* AUTHORIZE_ACTION = "Αποστολή";
constexpr const char* CANDIDATES_PATH = "/driving-school/candidates";

// The menu entry of the candidates list, tried in this order.
const struct {
    By by;
    const char* selector;
} CANDIDATES_MENU_ENTRIES[] = {
    {By::css, "button[data-cy='driving-licenses-btn']"},
    {By::css, "a[href$='/candidates'], a[href$='candidates']"},
    {By::xpath, "//*[self::a or self::button][contains(normalize-space(.), 'Υποψήφιων Οδηγών')]"},
};

// Judged by the address alone: "/driving-school/candidates" counts as inside, while
// "/driving-school/login" does not, because "login" anywhere in the address rules it out.
bool inside_portal(const std::string& url) {
    return url.find("/driving-school") != std::string::npos && url.find("login") == std::string::npos;
}

bool any_displayed(WebDriver& driver, By by, const std::string& selector) {
    return !_visible(driver.find_elements(by, selector)).empty();
}

std::string source_note(const std::string& source) {
    if (source == "pdf_text") return "από το κείμενο του PDF";
    if (source == "windows_ocr") return "με τοπικό ελληνικό OCR";
    if (source == "none") return "χωρίς αυτόματη αναγνώριση";
    return {};
}

}  // namespace

// Turns the recognised identity into a search the user has agreed to. The surname is offered as an
// editable default, the tax number is the fallback, and an empty result means there is nothing to
// search for.
std::optional<CandidateSearchRequest> DrivingSchoolPortal::_confirm_candidate_search(
    PeloraAutomation& run, const CandidateIdentity& identity) {
    const auto answer = portal::ask_text(
        run, "Επιβεβαίωση επωνύμου",
        "Επιβεβαιώστε ή διορθώστε το επώνυμο (" + source_note(identity.source) +
            "). Αν η δήλωση είναι χειρόγραφη και δεν αναγνωρίστηκε, πληκτρολογήστε το επώνυμο χειροκίνητα:",
        identity.surname);
    if (!answer) return std::nullopt;
    std::string query = trim(*answer);
    // The tax number is offered when the trimmed surname is empty and a number was recognised.
    // Without an explicit yes, the query stays empty and the function returns nothing.
    if (query.empty() && !identity.tax_id.empty() &&
        portal::ask_yes_no(run, "Αναζήτηση με Α.Φ.Μ.",
                           "Δεν αναγνωρίστηκε επώνυμο, αλλά αναγνωρίστηκε το Α.Φ.Μ. " + identity.tax_id +
                               ". Θέλετε να γίνει αναζήτηση με αυτό;")) {
        query = identity.tax_id;
    }
    if (query.empty()) return std::nullopt;
    // The tax number travels along even when the query is a surname.
    return CandidateSearchRequest{query, identity.tax_id};
}

// Drives the sign-in as a sequence of waits: button, portal state, credentials, authorization, and
// finally an address inside the portal. Stages the portal skips are skipped here too, because the
// state is read from the page rather than assumed. Timeouts of these waits are turned into an
// AutomationError that names the stage.
void DrivingSchoolPortal::_login_to_driving_school(PeloraAutomation& run, WebDriver& driver) {
    const Timeouts& limits = run.timeouts;
    say(run, "Άνοιγμα της υπηρεσίας σχολών οδηγών…");
    driver.get(run.endpoints.DRIVING_SCHOOL_LOGIN_URL());

    // The sign-in button, or nothing when the portal is open already.
    const auto find_sign_in_button = [&] {
        try {
            // Two optionals are nested here: an empty outer one means keep polling, while a filled
            // outer one with an empty inner one ends the wait with "no button needed".
            return *wait_for(
                run,
                [&]() -> std::optional<std::optional<WebElement>> {
                    const auto buttons = _visible(driver.find_elements(By::xpath, SIGN_IN_BUTTON_XPATH));
                    // A visible button is tested before the address, so it wins even when the
                    // address already looks like the portal's.
                    if (!buttons.empty()) return std::optional<WebElement>(buttons.front());
                    if (inside_portal(driver.current_url()))
                        return std::optional<WebElement>();  // already signed in
                    return std::nullopt;
                },
                limits.default_timeout, limits.poll_interval);
        } catch (const WaitTimeoutError&) {
            throw AutomationError("Δεν βρέθηκε το κουμπί «Σύνδεση μέσω Taxisnet».");
        }
    };
    // Finding and clicking sit in one callable, so a repeated run looks the button up again
    // instead of reusing an element the page has replaced.
    const bool signed_in_already = run.with_fresh_elements(
        [&] {
            const std::optional<WebElement> button = find_sign_in_button();
            if (!button) return true;
            run._click(driver, *button);
            return false;
        },
        "Σύνδεση μέσω Taxisnet");
    if (signed_in_already) return;

    PortalState state = _wait_for_portal_state(run, driver, limits.default_timeout);

    if (state == PortalState::credentials) {
        if (run.fill_credentials) {
            say(run, "Συμπλήρωση κωδικών στην επίσημη σελίδα Taxisnet…");
            run._fill_taxisnet_credentials(driver);
        } else {
            say(run,
                "Συνδεθείτε χειροκίνητα στο Taxisnet για τη σχολή οδηγών. Η εφαρμογή περιμένει έως 5 λεπτά…");
            try {
                // The manual sign-in counts as finished once the user name field is no longer
                // displayed. Whether it succeeded is left to the state read afterwards.
                wait_for_person([&] { return !any_displayed(driver, By::id, "j_username"); },
                                limits.manual_login, limits.poll_interval);
            } catch (const WaitTimeoutError&) {
                throw AutomationError("Δεν ολοκληρώθηκε η σύνδεση Taxisnet για τη σχολή οδηγών.");
            }
        }
        // The state is read again because the page after the credentials may be the authorization
        // form or the portal itself. If the user name field is still shown, the state stays at
        // credentials, no branch below acts on it, and the last wait decides.
        state = _wait_for_portal_state(run, driver, limits.default_timeout);
    }

    if (state == PortalState::authorization) {
        say(run, "Αποστολή εξουσιοδότησης Taxisnet…");
        run._click_action(driver, AUTHORIZE_ACTION);
    }

    try {
        // Stricter than inside_portal: an address containing "oauth2" is still a step on the way,
        // even if "/driving-school" also appears in it.
        wait_for(
            run,
            [&] {
                const std::string url = driver.current_url();
                return url.find("/driving-school") != std::string::npos &&
                       url.find("login") == std::string::npos && url.find("oauth2") == std::string::npos;
            },
            limits.default_timeout, limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν ολοκληρώθηκε η είσοδος στην υπηρεσία σχολών οδηγών.");
    }
}

// Polls until one of three signs appears. The displayed elements are tested before the address, so
// a visible form takes precedence over an address that already matches the portal.
PortalState DrivingSchoolPortal::_wait_for_portal_state(PeloraAutomation& run, WebDriver& driver,
                                                        Duration timeout) {
    try {
        return *wait_for(
            run,
            [&]() -> std::optional<PortalState> {
                if (any_displayed(driver, By::id, "j_username")) return PortalState::credentials;
                if (any_displayed(driver, By::xpath, PeloraAutomation::_action_xpath(AUTHORIZE_ACTION))) {
                    return PortalState::authorization;
                }
                if (inside_portal(driver.current_url())) return PortalState::portal;
                return std::nullopt;
            },
            timeout, run.timeouts.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν εμφανίστηκε η σύνδεση Taxisnet για τη σχολή οδηγών.");
    }
}

// Both conditions are needed: the address can match before the list is drawn, and a search field
// alone does not show which page is open.
bool DrivingSchoolPortal::is_candidates_page_ready(WebDriver& driver) {
    return driver.current_url().find(CANDIDATES_PATH) != std::string::npos &&
           portal::find_search_field(driver).has_value();
}

// Tries the menu first and falls back to loading the list's address directly. Returning normally
// means is_candidates_page_ready held; otherwise an AutomationError is thrown.
void DrivingSchoolPortal::_open_candidates(PeloraAutomation& run, WebDriver& driver) {
    const Timeouts& limits = run.timeouts;
    say(run, "Άνοιγμα «Διαχείριση Υποψήφιων Οδηγών»…");

    bool clicked = false;
    // Up to three attempts, ending at the first click that goes through. The exceptions caught
    // below count as a failed attempt, since the direct address remains as a way in.
    for (int attempt = 0; attempt < 3 && !clicked; ++attempt) {
        try {
            portal::click_when_shown(
                run, driver,
                [&]() -> std::optional<WebElement> {
                    for (const auto& way : CANDIDATES_MENU_ENTRIES) {
                        const auto found = driver.find_elements(way.by, way.selector);
                        // An entry missing from the page gives way to the next selector, but one
                        // that is present and hidden ends this look with nothing. The next poll
                        // starts again from the first selector, so a less specific match is not
                        // clicked while a preferred entry is about to show.
                        if (found.empty()) continue;
                        const auto shown = _visible(found);
                        if (shown.empty()) return std::nullopt;
                        return shown.front();
                    }
                    return std::nullopt;
                },
                limits.portal_menu, "Διαχείριση Υποψήφιων Οδηγών");
            clicked = true;
        } catch (const WaitTimeoutError&) {
        } catch (const AutomationError&) {
        } catch (const WebDriverError&) {
        }
    }

    // Turns a timeout into false, so the same wait can serve the menu route, where failure leads
    // to the fallback, and the direct route, where it is final.
    const auto wait_until_ready = [&](Duration limit) {
        try {
            wait_for(
                run,
                [&] { return is_candidates_page_ready(driver); },
                limit, limits.poll_interval);
            return true;
        } catch (const WaitTimeoutError&) {
            return false;
        }
    };
    // When no click went through, the wait is skipped and the address is loaded at once.
    if (clicked && wait_until_ready(limits.portal_menu)) return;

    say(run, "Η αρχική επιλογή δεν ανταποκρίθηκε· νέα προσπάθεια…");
    driver.get(run.endpoints.DRIVING_SCHOOL_CANDIDATES_URL());
    if (!wait_until_ready(limits.default_timeout)) {
        throw AutomationError("Δεν άνοιξε η «Διαχείριση Υποψήφιων Οδηγών».");
    }
}

}  // namespace pelora
