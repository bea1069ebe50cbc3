// The certified PDF into the upload dialog's drop zone, the add button, and
// the portal's answer. The drop zone empties and replaces its file input after
// every selection, so the file goes in through DevTools first (it acts on the
// live input node) and only then through the inputs themselves.
#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/text.h"
#include "automation/pelora_automation.h"
#include "driving_school/driving_school_portal.h"
#include "driving_school/portal_steps.h"

namespace pelora {

namespace fs = std::filesystem;

namespace {

using portal::say;
using portal::wait_for;

constexpr const char* DEVTOOLS_INPUT_CSS =
    "gdme-upload-attachment-modal ngx-dropzone input[type='file'][id^='attachment-']";
constexpr const char* DROPZONE_INPUTS_CSS =
    "gdme-attachment-uploader ngx-dropzone input[type='file'][id^='attachment-']";
constexpr const char* ANY_DROPZONE_INPUT_CSS = "gdme-attachment-uploader ngx-dropzone input[type='file']";
constexpr const char* PREVIEW_CSS = "ngx-dropzone-preview ngx-dropzone-label, ngx-dropzone-preview";
constexpr const char* REJECTION_CSS =
    "mat-dialog-container, .mat-mdc-dialog-container, [role='alert'], simple-snack-bar, "
    ".mat-mdc-snack-bar-label";
// The rejection notices and the result messages together.
constexpr const char* NOTICES_CSS = REJECTION_CSS;
constexpr const char* MODAL_LIST_CSS = "gdme-upload-attachment-modal mat-select[name='selectAttachmentType']";
constexpr const char* ADD_BUTTON_LABEL = "Προσθήκη αρχείου";

// Elements whose text is read while the page re-renders: a stale one counts as absent.
std::string text_or_empty(const WebElement& element) {
    try {
        return element.text();
    } catch (const StaleElementReferenceError&) {
        return {};
    }
}

// The dialog that holds the upload form, or nothing.
std::optional<WebElement> find_upload_modal(WebDriver& driver) {
    for (const auto& form : _visible(driver.find_elements(By::css, "gdme-upload-attachment-modal"))) {
        try {
            auto containers = form.find_elements(By::xpath, "ancestor::mat-dialog-container[1]");
            if (containers.empty())
                containers = form.find_elements(By::xpath, "ancestor::*[@role='dialog'][1]");
            if (!containers.empty() && containers.front().is_displayed()) return containers.front();
        } catch (const StaleElementReferenceError&) {
        }
    }
    return std::nullopt;
}

std::vector<WebElement> enabled(const std::vector<WebElement>& elements) {
    std::vector<WebElement> usable;
    for (const auto& element : elements) {
        try {
            if (element.is_enabled()) usable.push_back(element);
        } catch (const StaleElementReferenceError&) {
        }
    }
    return usable;
}

std::vector<WebElement> dropzone_inputs(WebDriver& driver) {
    const auto modal = find_upload_modal(driver);
    if (!modal) return {};
    auto inputs = enabled(modal->find_elements(By::css, DROPZONE_INPUTS_CSS));
    if (inputs.empty()) inputs = enabled(modal->find_elements(By::css, ANY_DROPZONE_INPUT_CSS));
    return inputs;
}

std::optional<WebElement> find_add_button(WebDriver& driver) {
    const auto modal = find_upload_modal(driver);
    if (!modal) return std::nullopt;
    const std::string wanted = _fold_text(ADD_BUTTON_LABEL);
    for (const auto& button : _visible(modal->find_elements(By::css, "button"))) {
        try {
            if (_fold_text(button.text()) == wanted && button.is_enabled()) return button;
        } catch (const StaleElementReferenceError&) {
        }
    }
    return std::nullopt;
}

// What the drop zone shows after a file was given to it.
struct DropOutcome {
    bool rejected = false;
    std::string rejection;  // the notice's text, white space collapsed
};

// A rejection notice anywhere takes precedence over a preview of the file in the modal.
std::optional<DropOutcome> preview_or_rejection(WebDriver& driver, const std::string& folded_name) {
    for (const auto& notice : _visible(driver.find_elements(By::css, REJECTION_CSS))) {
        const std::string text = text_or_empty(notice);
        if (_fold_text(text).find("ΜΗ ΑΠΟΔΕΚΤ") != std::string::npos) {
            return DropOutcome{true, collapse_white_space(text)};
        }
    }
    const auto modal = find_upload_modal(driver);
    if (!modal) return std::nullopt;
    std::vector<WebElement> previews;
    try {
        previews = _visible(modal->find_elements(By::css, PREVIEW_CSS));
    } catch (const StaleElementReferenceError&) {
        return std::nullopt;
    }
    for (const auto& preview : previews) {
        if (_fold_text(text_or_empty(preview)).find(folded_name) != std::string::npos) return DropOutcome{};
    }
    return std::nullopt;
}

// True when the file shows as a preview within `limit`; a rejection ends the upload.
bool wait_for_preview(PeloraAutomation& run, WebDriver& driver, const std::string& folded_name,
                      Duration limit) {
    std::optional<DropOutcome> outcome;
    try {
        outcome = wait_for(
            run, [&] { return preview_or_rejection(driver, folded_name); }, limit,
            run.timeouts.poll_interval);
    } catch (const WaitTimeoutError&) {
        return false;
    }
    if (outcome->rejected) throw AutomationError("Η υπηρεσία απέρριψε το PDF: " + outcome->rejection);
    return true;
}

// The notices and result messages on show, by element, with their texts.
using NoticeTexts = std::map<std::string, std::string>;

NoticeTexts shown_notices(WebDriver& driver) {
    NoticeTexts shown;
    for (const auto& notice : _visible(driver.find_elements(By::css, NOTICES_CSS)))
        shown[notice.id()] = text_or_empty(notice);
    return shown;
}

enum class UploadAnswer { accepted, failed };

bool names_a_failure(const std::string& folded) {
    return folded.find("ΣΦΑΛΜ") != std::string::npos || folded.find("ΑΠΟΤΥΧ") != std::string::npos ||
           folded.find("ΜΗ ΑΠΟΔΕΚΤ") != std::string::npos;
}

// The portal's answer to "Προσθήκη αρχείου", read from the moment the dialog
// closed. The answer may come well after the closing, and the record usually
// reloads right after it (a spinner while it is fetched), so a message counts
// from the poll that first saw it, whether or not it is still shown later. An
// error or a rejection in a new message is a failure. A new message without one
// is the acceptance, taken once nothing is busy, so that a failure shown after
// the record's reload still counts; at the end of the limit a message seen
// stands for the acceptance whatever is busy then. A message that was on show
// before the click answers nothing. When no message comes at all, the closed
// dialog stands for the acceptance, unless the portal is still busy at the end.
UploadAnswer read_upload_answer(PeloraAutomation& run, WebDriver& driver, const NoticeTexts& before) {
    bool message_seen = false;
    const auto busy = [&] {
        return !_visible(driver.find_elements(By::css, portal::BUSY_INDICATOR_CSS)).empty();
    };
    const auto answer = [&]() -> std::optional<UploadAnswer> {
        for (const auto& [id, text] : shown_notices(driver)) {
            const auto earlier = before.find(id);
            if (earlier != before.end() && earlier->second == text) continue;
            const std::string folded = _fold_text(text);
            if (names_a_failure(folded)) return UploadAnswer::failed;
            if (!folded.empty()) message_seen = true;
        }
        if (message_seen && !busy()) return UploadAnswer::accepted;
        return std::nullopt;
    };
    try {
        return *wait_for(run, answer, run.timeouts.portal_upload_result, run.timeouts.poll_interval);
    } catch (const WaitTimeoutError&) {
        if (!message_seen && busy())
            throw AutomationError("Η μεταφόρτωση δεν ολοκληρώθηκε μέσα στον αναμενόμενο χρόνο.");
        return UploadAnswer::accepted;
    }
}

}  // namespace

bool DrivingSchoolPortal::_set_chromium_dropzone_file(WebDriver& driver, const fs::path& pdf_path) {
    std::string browser = driver.browser_name();
    std::transform(browser.begin(), browser.end(), browser.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (browser != "chrome" && browser != "msedge") return false;
    try {
        const Json document =
            driver.execute_cdp_cmd("DOM.getDocument", Json{{"depth", -1}, {"pierce", true}});
        const Json root = document.at("root").at("nodeId");
        const Json found = driver.execute_cdp_cmd("DOM.querySelector",
                                                  Json{{"nodeId", root}, {"selector", DEVTOOLS_INPUT_CSS}});
        if (!found.contains("nodeId") || !found["nodeId"].is_number_integer() ||
            found["nodeId"].get<long>() == 0) {
            return false;
        }
        driver.execute_cdp_cmd("DOM.setFileInputFiles",
                               Json{{"nodeId", found["nodeId"]},
                                    {"files", Json::array({path_to_utf8(fs::absolute(pdf_path))})}});
        return true;
    } catch (const WebDriverError&) {
        return false;
    } catch (const Json::exception&) {
        return false;
    }
}

void DrivingSchoolPortal::_upload_verified_pdf(PeloraAutomation& run, WebDriver& driver,
                                               const WebElement& /*dialog*/, const fs::path& verified_pdf,
                                               const std::string& attachment_type_label) {
    const Timeouts& limits = run.timeouts;
    const std::string name = path_to_utf8(verified_pdf.filename());
    const std::string folded_name = _fold_text(name);
    const std::string absolute_path = path_to_utf8(fs::absolute(verified_pdf));

    say(run, "Εισαγωγή του ψηφιακά βεβαιωμένου PDF…");
    portal::pause(limits.portal_before_file);

    bool file_in = _set_chromium_dropzone_file(driver, verified_pdf) &&
                   wait_for_preview(run, driver, folded_name, limits.portal_preview);

    std::size_t most_inputs = 0;
    for (int pass = 0; pass < 3 && !file_in; ++pass) {
        std::vector<WebElement> inputs;
        try {
            inputs = wait_for(
                run, [&] { return dropzone_inputs(driver); }, limits.default_timeout, limits.poll_interval);
        } catch (const WaitTimeoutError&) {
            throw AutomationError("Δεν βρέθηκε το δυναμικό πεδίο «Αναζητήστε το αρχείο».");
        }
        most_inputs = std::max(most_inputs, inputs.size());
        for (const auto& input : inputs) {
            for (const bool exposed : {false, true}) {
                try {
                    if (exposed) make_file_input_usable(driver, input, false);
                    input.send_keys(absolute_path);
                    file_in = wait_for_preview(run, driver, folded_name, limits.portal_preview_retry);
                } catch (const WebDriverError&) {
                    // Not interactable, gone stale or refused: the next try.
                }
                if (file_in) break;
            }
            if (file_in) break;
        }
    }
    if (!file_in) {
        throw AutomationError("Το PDF δεν εμφανίστηκε μέσα στο πλαίσιο «Αναζητήστε» (δοκιμάστηκαν " +
                              std::to_string(most_inputs) + " δυναμικά πεδία).");
    }
    say(run, "Το PDF εμφανίστηκε στη μεταφόρτωση: " + name);

    std::optional<WebElement> add;
    try {
        add = wait_for(
            run, [&] { return find_add_button(driver); }, limits.portal_add_button, limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        // The form may have dropped the type when the file arrived: choose it again.
        say(run, "Επαναβεβαίωση είδους επισυναπτόμενου…");
        reselect_attachment_type(run, driver, attachment_type_label);
        try {
            add = wait_for(
                run, [&] { return find_add_button(driver); }, limits.portal_add_button_retry,
                limits.poll_interval);
        } catch (const WaitTimeoutError&) {
            throw AutomationError(
                "Το PDF εμφανίστηκε, αλλά η φόρμα δεν ενεργοποίησε το κουμπί «Προσθήκη αρχείου».");
        }
    }

    {
        // Once "Προσθήκη αρχείου" is pressed, its result is read before a stop ends the run.
        const RunStop::HoldBack final_action(&run.run_stop());
        const NoticeTexts before = shown_notices(driver);
        press_add_and_wait_for_close(run, driver, *add);
        if (read_upload_answer(run, driver, before) == UploadAnswer::failed)
            throw AutomationError("Η υπηρεσία σχολών οδηγών ανέφερε αποτυχία μεταφόρτωσης.");
    }
    if (run.run_stop().requested()) {
        throw RunStoppedError("Το ψηφιακά βεβαιωμένο PDF είχε ήδη μεταφορτωθεί στον μαθητή.");
    }
}

void DrivingSchoolPortal::press_add_and_wait_for_close(PeloraAutomation& run, WebDriver& driver,
                                                       const WebElement& add_button) {
    const Timeouts& limits = run.timeouts;
    const char* not_finished = "Η μεταφόρτωση δεν ολοκληρώθηκε μέσα στον αναμενόμενο χρόνο.";
    bool first = true;
    try {
        run._click(
            driver,
            [&]() -> WebElement {
                if (std::exchange(first, false)) return add_button;
                // The form re-rendered its button: press the new one.
                return *wait_for(
                    run, [&] { return find_add_button(driver); }, limits.portal_add_button_after_stale,
                    limits.poll_interval);
            },
            not_finished);
        wait_for(
            run, [&] { return !find_upload_modal(driver).has_value(); }, limits.default_timeout,
            limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError(not_finished);
    }
}

void DrivingSchoolPortal::reselect_attachment_type(PeloraAutomation& run, WebDriver& driver,
                                                   const std::string& label) {
    const Timeouts& limits = run.timeouts;
    const std::string folded_label = _fold_text(label);
    for (int attempt = 0; attempt < 3; ++attempt) {
        try {
            const auto lists = _visible(driver.find_elements(By::css, MODAL_LIST_CSS));
            if (lists.empty()) {
                portal::pause(limits.portal_rechoice_retry);
                continue;
            }
            run._click(driver, lists.front());
            const auto options = wait_for(
                run, [&] { return _visible(driver.find_elements(By::css, "mat-option")); },
                limits.portal_attachment_options, limits.poll_interval);
            for (const auto& option : options) {
                if (_fold_text(option.text()) != folded_label) continue;
                run._click(driver, option);
                portal::pause(limits.portal_rechoice_settle);
                return;
            }
        } catch (const WaitTimeoutError&) {
        } catch (const WebDriverError&) {
        }
    }
    throw AutomationError("Δεν ήταν δυνατή η επανεπιλογή του είδους επισυναπτόμενου.");
}

}  // namespace pelora
