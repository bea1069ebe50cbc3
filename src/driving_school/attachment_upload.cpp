// The upload of a certified PDF to a candidate's record: the whole road from
// the size check to the portal's answer, the record's upload dialog, and the
// choice of the attachment type that fits the declaration.
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <system_error>

#include "app/errors.h"
#include "app/limits.h"
#include "app/text.h"
#include "driving_school/driving_school_portal.h"
#include "driving_school/portal_steps.h"

namespace pelora {

namespace fs = std::filesystem;

namespace {

using portal::say;
using portal::wait_for;

constexpr const char* DIALOG_CSS = "mat-dialog-container, .mat-mdc-dialog-container, [role='dialog']";
constexpr const char* ATTACHMENT_TYPE_LIST_CSS = "mat-select[name='selectAttachmentType']";

// Folded, then everything that is not a letter or a digit removed: "Κ.Ο.Κ." and "κοκ" both give "ΚΟΚ".
std::string compact_folded(const std::string& text) {
    const std::string folded = _fold_text(text);
    std::string out;
    const auto* bytes = reinterpret_cast<const uint8_t*>(folded.data());
    const auto length = static_cast<int32_t>(folded.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c = 0;
        // U8_NEXT moves i past one whole code point and sets c negative for malformed bytes, which
        // are dropped. Copying from start to i therefore keeps multi-byte Greek letters intact.
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isalnum(c))
            out.append(folded, static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
    }
    return out;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Expects text from compact_folded, so the parts are written in capitals without accents, dots or
// spaces. "ΒΕΒΑΙΩΣΗΠΑΡΑΚΟΛΟΥΘΗΣΗΣΚΟΚ" fits "theory"; for every other declaration type it fails,
// because "ΠΡΑΚΤΙΚ" is missing.
bool fits(const std::string& compact, const std::string& declaration_type) {
    if (!contains(compact, "ΒΕΒΑΙΩΣΗ") || !contains(compact, "ΠΑΡΑΚΟΛΟΥΘΗΣΗΣ")) return false;
    if (declaration_type == "theory") return contains(compact, "ΚΟΚ") || contains(compact, "ΜΟΤΟ");
    return contains(compact, "ΠΡΑΚΤΙΚ") && (contains(compact, "ΕΠΙΒΑΤΙΚ") || contains(compact, "ΔΙΚΥΚΛ"));
}

// Opens the attachment-type list unless its options are displayed already.
std::vector<WebElement> open_attachment_options(PeloraAutomation& run, WebDriver& driver) {
    auto shown = _visible(driver.find_elements(By::css, "mat-option"));
    if (!shown.empty()) return shown;
    run._click(
        driver,
        [&] {
            return run._wait_unique(driver, By::css, ATTACHMENT_TYPE_LIST_CSS, std::nullopt,
                                    "Είδος επισυναπτόμενου αρχείου");
        },
        replaced_element_message("Είδος επισυναπτόμενου αρχείου"));
    // A timeout here becomes an AutomationError with a message about the list itself, so callers
    // need not handle the wait's own error.
    try {
        return wait_for(
            run, [&] { return _visible(driver.find_elements(By::css, "mat-option")); },
            run.timeouts.default_timeout, run.timeouts.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν εμφανίστηκαν τα διαθέσιμα είδη επισυναπτόμενου αρχείου.");
    }
}

}  // namespace

// Returns positions in option_texts, not texts, so the caller can look up the original label. An
// empty result means that no option fits, and several mean that the caller has to ask.
std::vector<std::size_t> DrivingSchoolPortal::_matching_attachment_options(
    const std::vector<std::string>& option_texts, const std::string& declaration_type) {
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < option_texts.size(); ++i) {
        if (fits(compact_folded(option_texts[i]), declaration_type)) indexes.push_back(i);
    }
    return indexes;
}

std::string DrivingSchoolPortal::_select_attachment_type(PeloraAutomation& run, WebDriver& driver,
                                                         const WebElement& /*dialog*/,
                                                         const std::string& declaration_type) {
    // Only the texts leave this step, not the elements, because the list may be drawn again while
    // the user is being asked. The click further down finds its option anew.
    const std::vector<std::string> texts = run.with_fresh_elements(
        [&] {
            std::vector<std::string> read;
            for (const auto& option : open_attachment_options(run, driver))
                read.push_back(collapse_white_space(option.text()));
            return read;
        },
        "Είδος επισυναπτόμενου αρχείου");

    const auto matches = _matching_attachment_options(texts, declaration_type);
    // When nothing fits, every option is offered, so an unfamiliar wording on the portal leads to
    // a question instead of a failure.
    std::vector<std::size_t> offered = matches;
    if (offered.empty()) {
        for (std::size_t i = 0; i < texts.size(); ++i) offered.push_back(i);
    }

    // Exactly one offered option is taken without asking. The 0 for an empty list is never used:
    // that case enters the branch below, where no index can be picked and the error is thrown.
    std::size_t chosen = offered.empty() ? 0 : offered.front();
    if (offered.size() != 1) {
        std::vector<PromptOption> options;
        for (const std::size_t index : offered) options.push_back({texts[index], std::to_string(index)});
        const auto answer = portal::ask_choice(
            run, "Είδος επισυναπτόμενου αρχείου",
            matches.empty()
                ? "Δεν αναγνωρίστηκε αυτόματα το κατάλληλο είδος. Επιλέξτε το από τη λίστα:"
                : "Εμφανίζονται περισσότερες από μία κατάλληλες επιλογές. Επιλέξτε ποια θα χρησιμοποιηθεί:",
            std::move(options));
        std::optional<std::size_t> picked;
        // The prompt's values are positions in texts, written as strings. If options 1 and 3 fit,
        // the values are "1" and "3", and the answer "3" selects texts[3]. An answer that matches
        // no offered position counts as no choice.
        if (answer) {
            for (const std::size_t index : offered) {
                if (std::to_string(index) == *answer) picked = index;
            }
        }
        if (!picked) throw AutomationError("Δεν επιλέχθηκε είδος επισυναπτόμενου αρχείου.");
        chosen = *picked;
    }
    const std::string label = texts.at(chosen);

    const std::string folded_label = _fold_text(label);
    run._click(
        driver,
        [&] {
            // The option is looked up by its folded label, not its earlier position, so a
            // reordered list still gets the right click. If two labels fold alike, the first one
            // is clicked.
            for (const auto& option : open_attachment_options(run, driver)) {
                if (_fold_text(option.text()) == folded_label) return option;
            }
            throw AutomationError("Η λίστα ειδών επισυναπτόμενου άλλαξε.");
        },
        replaced_element_message(label));
    portal::pause(run.timeouts.portal_type_chosen);
    return label;
}

// Looks for the "Μεταφόρτωση" action first and for "Προσθήκη αρχείου" only when none is displayed,
// taking the last displayed match. A timeout on the button and one on the dialog end in the same
// error.
WebElement DrivingSchoolPortal::_open_upload_dialog(PeloraAutomation& run, WebDriver& driver) {
    const Timeouts& limits = run.timeouts;
    say(run, "Άνοιγμα μεταφόρτωσης αρχείου στον μαθητή…");
    try {
        portal::click_when_shown(
            run, driver,
            [&]() -> std::optional<WebElement> {
                auto shown =
                    _visible(driver.find_elements(By::xpath, PeloraAutomation::_action_xpath("Μεταφόρτωση")));
                if (shown.empty()) {
                    shown = _visible(
                        driver.find_elements(By::xpath, PeloraAutomation::_action_xpath("Προσθήκη αρχείου")));
                }
                if (shown.empty()) return std::nullopt;
                return shown.back();
            },
            limits.default_timeout, "Μεταφόρτωση");
        return *wait_for(
            run, [&] { return portal::first_displayed(driver, DIALOG_CSS); }, limits.default_timeout,
            limits.poll_interval);
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν άνοιξε το παράθυρο «Προσθήκη Επισυναπτόμενου Αρχείου».");
    }
}

// Returns false when the search is not confirmed or no candidate is chosen, and throws when a step
// fails. The file and the identity are checked before the login, so a missing or oversized PDF
// never reaches the portal.
bool DrivingSchoolPortal::_upload_to_candidate(PeloraAutomation& run, WebDriver& driver,
                                               const fs::path& verified_pdf,
                                               const std::string& declaration_type) {
    // With an error_code, file_size reports a missing or unreadable file without throwing its own
    // exception, so the user gets the message below.
    std::error_code error;
    const auto size = fs::file_size(verified_pdf, error);
    if (error) throw AutomationError("Δεν βρέθηκε το ψηφιακά βεβαιωμένο PDF για μεταφόρτωση.");
    // A file of exactly the limit is still accepted.
    if (size > DRIVING_SCHOOL_MAX_PDF_BYTES) {
        throw AutomationError(
            "Το ψηφιακά βεβαιωμένο PDF είναι μεγαλύτερο από το όριο των 3 MB της υπηρεσίας σχολών οδηγών.");
    }

    say(run, "Ανάγνωση στοιχείων μαθητή από το PDF…");
    const CandidateIdentity identity = extract_candidate_identity(verified_pdf, run.status);
    const auto search = _confirm_candidate_search(run, identity);
    if (!search) return false;

    _login_to_driving_school(run, driver);
    _open_candidates(run, driver);
    if (!_choose_candidate(run, driver, search->query, search->tax_id)) return false;

    // The type is selected before the file is uploaded, and its label is passed on to the upload
    // step.
    const WebElement dialog = _open_upload_dialog(run, driver);
    const std::string label = _select_attachment_type(run, driver, dialog, declaration_type);
    _upload_verified_pdf(run, driver, dialog, verified_pdf, label);
    say(run, "Η μεταφόρτωση στον μαθητή ολοκληρώθηκε.");
    return true;
}

}  // namespace pelora
