// The file page of the certification service: the real file input behind the
// "Επιλέξτε αρχείο" picker, the file sent into it, and the radios that sit
// hidden inside their labels (document language, confirmation by SMS).
#include <algorithm>
#include <string>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/polling_wait.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// normalize-space(.) reads all the text under the element, so the caption is found even when
// nested tags split it or white space surrounds it.
constexpr const char* FILE_PICKER_XPATH =
    "//*[self::a or self::button or self::label][contains(normalize-space(.), 'Επιλέξτε αρχείο')]";
constexpr const char* FILE_INPUT_CSS = "input[type='file']";
// The ancestor axis counts outwards, so [1] after the predicate is the nearest ancestor holding a
// file input; the last step takes every file input in that block.
constexpr const char* INPUTS_OF_PICKER_BLOCK_XPATH =
    "ancestor::*[.//input[@type='file']][1]//input[@type='file']";
constexpr const char* GREEK_LANGUAGE_LABEL = "Ελληνικά";

// `files` is null or missing on an element that is not a file input; the guard turns that into a
// count of 0 and an empty name instead of a script error.
constexpr const char* SELECTED_FILE_SCRIPT = R"JS(
const files = arguments[0].files;
return {count: files ? files.length : 0, name: files && files.length > 0 ? files[0].name : ''};
)JS";

// Keeps the order of first sight, so an input reached through several searches is tried once, at
// its earliest place.
void add_once(std::vector<WebElement>& list, const WebElement& element) {
    if (std::find(list.begin(), list.end(), element) == list.end()) list.push_back(element);
}

}  // namespace

// Inputs tied to a visible picker come first, then the other file inputs of the page, and
// _upload_pdf tries them in this order. An empty list means the page is not ready and polling goes
// on; running out of time becomes an AutomationError.
std::vector<WebElement> PeloraAutomation::_wait_for_upload_inputs(WebDriver& session) {
    std::size_t last_count = 0;
    try {
        return poll_until<NoSuchElementError>(
            [&] {
                std::vector<WebElement> inputs;
                try {
                    for (const WebElement& picker :
                         _visible(session.find_elements(By::xpath, FILE_PICKER_XPATH))) {
                        // A label names its input by id in "for". A picker without that attribute
                        // is matched through the block around it. An id that leads nowhere adds
                        // nothing here, and the page-wide search below still runs.
                        if (const auto target = picker.get_attribute("for")) {
                            for (const WebElement& input : session.find_elements(By::id, *target))
                                add_once(inputs, input);
                        } else {
                            for (const WebElement& input :
                                 picker.find_elements(By::xpath, INPUTS_OF_PICKER_BLOCK_XPATH)) {
                                add_once(inputs, input);
                            }
                        }
                    }
                } catch (const StaleElementReferenceError&) {
                    // The page is re-drawing its picker: read it again at the next evaluation.
                    return std::vector<WebElement>{};
                }
                const auto all = session.find_elements(By::css, FILE_INPUT_CSS);
                last_count = all.size();
                // Visibility is not asked of these inputs, because the real input is usually
                // hidden behind the picker.
                for (const WebElement& input : all) add_once(inputs, input);
                return inputs;
            },
            timeouts.default_timeout, timeouts.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError(
            "Δεν βρέθηκε κανένα πραγματικό πεδίο αρχείου πίσω από το «Επιλέξτε αρχείο» (βρέθηκαν " +
            std::to_string(last_count) + ").");
    }
}

// Reads the choice back from the browser. An answer of another shape or type leaves the field at
// its default, and _set_upload_file needs both fields to match.
FileInputReport PeloraAutomation::_selected_file(WebDriver& session, const WebElement& file_input) {
    Json answer = session.execute_script(SELECTED_FILE_SCRIPT, Json::array({file_input}));
    FileInputReport result;
    if (answer.is_object()) {
        if (answer["count"].is_number_integer()) result.count = answer["count"].get<int>();
        if (answer["name"].is_string()) result.first_name = answer["name"].get<std::string>();
    }
    return result;
}

// Tries the input as it stands, then once more after make_file_input_usable. A WebDriver error or
// a timeout in the first try leads to the second; in the second it ends in the AutomationError
// that sends _upload_pdf on to the next input.
FileInputReport PeloraAutomation::_set_upload_file(WebDriver& session, const WebElement& file_input,
                                                   const fs::path& pdf_path) {
    // WebDriver needs the full path to pick a file, while the browser reports just the bare file
    // name, so one is sent and the other compared.
    const std::string absolute_path = path_to_utf8(fs::absolute(pdf_path));
    const std::string wanted_name = path_to_utf8(pdf_path.filename());
    auto send_and_confirm = [&] {
        file_input.send_keys(absolute_path);
        return *poll_until(
            [&]() -> std::optional<FileInputReport> {
                FileInputReport selected = _selected_file(session, file_input);
                // A count of 0 or 2, or another name, keeps the poll going until
                // timeouts.upload_report runs out.
                if (selected.count == 1 && selected.first_name == wanted_name) return selected;
                return std::nullopt;
            },
            timeouts.upload_report, timeouts.poll_interval);
    };
    try {
        return send_and_confirm();
    } catch (const WebDriverError&) {
    } catch (const WaitTimeoutError&) {
    }
    try {
        make_file_input_usable(session, file_input, true);
        return send_and_confirm();
    } catch (const WebDriverError&) {
    } catch (const WaitTimeoutError&) {
    }
    throw AutomationError("Αυτό το πεδίο αρχείου δεν δέχτηκε το PDF.");
}

// The order matters: a file has to be accepted before the language is chosen, and both come before
// the click that leaves the page.
void PeloraAutomation::_upload_pdf(WebDriver& session) {
    const std::string name = path_to_utf8(pdf_path.filename());
    report("Επιλογή PDF: " + name);
    std::size_t candidate_count = 0;
    bool accepted = false;
    // The second pass looks the inputs up afresh, since the page may have replaced them during the
    // first. A pass that finds no input at all ends the upload at once, as that error is not
    // caught here.
    for (int pass = 0; pass < 2 && !accepted; ++pass) {
        const std::vector<WebElement> inputs = _wait_for_upload_inputs(session);
        // The message gives the larger of the two passes: 3 inputs and then 2 are reported as 3.
        candidate_count = std::max(candidate_count, inputs.size());
        for (const WebElement& input : inputs) {
            try {
                _set_upload_file(session, input, pdf_path);
                accepted = true;
                break;
            } catch (const AutomationError&) {
            } catch (const StaleElementReferenceError&) {
            }
        }
    }
    if (!accepted) {
        throw AutomationError("Το PDF δεν έγινε δεκτό από κανένα πεδίο «Επιλέξτε αρχείο» (δοκιμάστηκαν " +
                              std::to_string(candidate_count) + ").");
    }
    report("Το PDF επιλέχθηκε επιτυχώς: " + name);
    _select_radio_by_label(session, GREEK_LANGUAGE_LABEL);
    _click_action(session, CONTINUE_LABEL, timeouts.default_timeout, false);
}

// Clicks the label unless its radio is already selected, then reads the radio again, so a click
// without effect is reported as an error.
void PeloraAutomation::_select_radio_by_label(WebDriver& session, const std::string& label_text) {
    const std::string label_xpath =
        "//label[contains(normalize-space(.), " + xpath_string_literal(label_text) + ")]";
    // Kept outside the lambda so that a repeated run still knows that an earlier one clicked.
    bool clicked = false;
    // A page may re-draw its radios, or go on by itself as soon as one is chosen
    // (the SMS choice does on some pages): the label is then looked up again.
    redo_when_replaced(
        [&] {
            try {
                const WebElement label =
                    _wait_unique(session, By::xpath, label_xpath, timeouts.default_timeout, label_text);
                std::optional<WebElement> radio;
                const auto inside = label.find_elements(By::css, "input[type='radio']");
                // One nested radio settles the matter; with none or several, the label's "for" id
                // decides.
                if (inside.size() == 1) {
                    radio = inside.front();
                } else if (const auto target = label.get_attribute("for")) {
                    const auto named = session.find_elements(By::id, *target);
                    if (!named.empty()) radio = named.front();
                }
                if (!radio) throw AutomationError("Δεν βρέθηκε το radio button «" + label_text + "».");
                if (!read_past_dialog([&] { return radio->is_selected(); })) {
                    _click(session, label);
                    clicked = true;
                }
                if (!read_past_dialog([&] { return radio->is_selected(); }))
                    throw AutomationError("Δεν επιλέχθηκε το «" + label_text + "».");
            } catch (const StaleElementReferenceError&) {
                // Once the choice was clicked, a page without the label has taken it and gone on.
                if (clicked && session.find_elements(By::xpath, label_xpath).empty()) return;
                // Nothing was clicked yet, or the label is still on the page: redo_when_replaced
                // gets the exception and the lookup starts over.
                throw;
            }
        },
        timeouts.default_timeout, "Δεν επιλέχθηκε το «" + label_text + "».");
}

}  // namespace pelora
