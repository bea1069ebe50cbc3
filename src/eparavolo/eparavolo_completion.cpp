// After the request form: the user's captcha and submission, the final
// submission, the user's choice, and the agency copy captured from the
// browser's download or the card-payment page opened.
#include <system_error>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "automation/pdf_text.h"
#include "eparavolo/eparavolo_workflow.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr const char* POSSIBLY_SUBMITTED_NOTE =
    "Το αίτημα μπορεί να έχει ήδη υποβληθεί· ελέγξτε τη λίστα των παραβόλων σας στην υπηρεσία e-Παραβόλου "
    "πριν το υποβάλετε ξανά.";

constexpr const char* ISSUED_AND_STOPPED =
    "Το e-Παράβολο εκδόθηκε· η σελίδα του παραμένει ανοιχτή στον browser.";

std::string with_note(const std::string& message) { return message + " " + POSSIBLY_SUBMITTED_NOTE; }

// Runs what follows the final submission. However it ends, the ending carries
// the note that the request may already be submitted: a second submission
// would issue a second fee. A closed completion question, and a stop once the
// fee showed as issued (`issued`), say so themselves. A lost browser is handed
// to `drop_lost` (no session goes to the window) and told in words.
template <class Steps, class DropLost>
auto after_final_submission(Steps&& steps, DropLost&& drop_lost, const bool& issued) {
    try {
        return steps();
    } catch (const EParavoloCancelled&) {
        throw;
    } catch (const RunStoppedError&) {
        throw RunStoppedError(issued ? ISSUED_AND_STOPPED : POSSIBLY_SUBMITTED_NOTE);
    } catch (const CommandInterruptedError&) {
        throw RunStoppedError(issued ? ISSUED_AND_STOPPED : POSSIBLY_SUBMITTED_NOTE);
    } catch (const AutomationError& failure) {
        throw AutomationError(with_note(failure.what()));
    } catch (const SessionLostError&) {
        drop_lost();
        throw AutomationError(with_note("Ο browser έκλεισε μετά την οριστική υποβολή του αιτήματος."));
    } catch (const TimeoutError&) {
        // The page-load limit passed; the driver stopped loading the service's answer.
        throw AutomationError(with_note("Η υπηρεσία e-Παραβόλου άργησε να απαντήσει στην οριστική υποβολή."));
    } catch (const WaitTimeoutError&) {
        throw AutomationError(with_note("Η σελίδα άργησε να ανταποκριθεί μετά την οριστική υποβολή."));
    } catch (const std::exception&) {
        throw AutomationError(with_note("Η διαδικασία σταμάτησε από απρόβλεπτο σφάλμα μετά την οριστική υποβολή."));
    }
}

std::vector<fs::path> watched_folders() {
    return {EPARAVOLO_DOWNLOAD_DIRECTORY(), user_downloads_directory()};
}

}  // namespace

EParavoloResult EParavoloWorkflow::_finish_after_manual_captcha(const std::shared_ptr<WebDriver>& session) {
    say(status, "Αναμονή για το CAPTCHA και την «Υποβολή Αιτήματος» από τον χρήστη…");
    // The person solves the captcha and submits in the browser meanwhile.
    _wait_action_button(FINAL_SUBMIT_LABEL, timeouts.eparavolo_manual, WaitFor::person);
    // Once the final submission is sent, whether the fee was issued is read before
    // a stop ends the run. A stop already in effect sends nothing (RunStoppedError here).
    std::optional<RunStop::HoldBack> final_submission;
    final_submission.emplace(&stop_);
    return after_final_submission([&] { return complete_final_submission(session, final_submission); },
                                  [this] { drop_lost_session(); }, fee_issued_);
}

EParavoloResult EParavoloWorkflow::complete_final_submission(const std::shared_ptr<WebDriver>& session,
                                                             std::optional<RunStop::HoldBack>& held_back) {
    say(status, "Οριστική υποβολή του αιτήματος e-Παραβόλου…");
    click_button(FINAL_SUBMIT_LABEL);
    // Both completion buttons shown: the fee has been issued.
    _wait_action_button(PRINT_AGENCY_LABEL);
    _wait_action_button(PAY_CARD_LABEL);
    fee_issued_ = true;
    held_back.reset();
    if (stop_.requested())
        throw RunStoppedError(ISSUED_AND_STOPPED);
    say(status, "Το e-Παράβολο εκδόθηκε. Επιλέξτε το επόμενο βήμα…");

    const PromptResponse answer =
        ask(prompt, std::make_shared<UiPrompt>(
                        "choice", EPARAVOLO_COMPLETION_TITLE,
                        "Το αίτημα ολοκληρώθηκε επιτυχώς. Επιλέξτε τι θέλετε να κάνει τώρα η εφαρμογή:",
                        std::vector<PromptOption>{{PRINT_AGENCY_LABEL, EPARAVOLO_ACTION_PRINT_AGENCY},
                                                  {PAY_CARD_LABEL, EPARAVOLO_ACTION_PAY_CARD}}));
    const auto* choice = std::get_if<std::string>(&answer);

    EParavoloResult result;
    result.driver = session;
    if (choice != nullptr && *choice == EPARAVOLO_ACTION_PRINT_AGENCY) {
        const fs::path pdf = _download_agency_pdf();
        say(status, "Αποθηκεύτηκε το PDF e-Παραβόλου: " + path_to_utf8(pdf.filename()));
        result.saved_pdf = pdf;
        result.action = EPARAVOLO_ACTION_PRINT_AGENCY;
        result.message =
            "Το e-Παράβολο εκδόθηκε και αποθηκεύτηκε η εκτύπωση μόνο για τον Φορέα. Το PDF θα ανοίξει τώρα.";
        return result;
    }
    if (choice != nullptr && *choice == EPARAVOLO_ACTION_PAY_CARD) {
        _wait_action_button(PAY_CARD_LABEL);
        say(status, "Άνοιγμα πληρωμής e-Παραβόλου με κάρτα…");
        click_button(PAY_CARD_LABEL);
        click_button(PAYMENT_CONTINUE_LABEL);
        // The card details are the user's alone: nothing on the payment page is touched.
        say(status, "Άνοιξε η ασφαλής σελίδα πληρωμής. Η αυτοματοποίηση σταμάτησε.");
        result.action = EPARAVOLO_ACTION_PAY_CARD;
        result.message =
            "Άνοιξε η σελίδα πληρωμής με κάρτα. Η εφαρμογή σταμάτησε πριν από την καταχώρηση ή επιβεβαίωση "
            "στοιχείων κάρτας.";
        return result;
    }
    throw EParavoloCancelled(
        "Το e-Παράβολο εκδόθηκε, αλλά δεν επιλέχθηκε εκτύπωση ή πληρωμή. Η σελίδα παραμένει ανοιχτή στον "
        "browser.");
}

fs::path EParavoloWorkflow::_download_agency_pdf() {
    fs::create_directories(EPARAVOLO_DOWNLOAD_DIRECTORY());
    _wait_action_button(PRINT_AGENCY_LABEL);
    say(status, "Λήψη του e-Παραβόλου μόνο για τον Φορέα…");
    fee_code_ = read_fee_code();
    // Taken just before the click: only a PDF that appears after it can be the fee's copy.
    const DownloadSnapshot baseline = _download_snapshot();
    click_button(PRINT_AGENCY_LABEL);
    try {
        return _wait_for_pdf_download(baseline);
    } catch (const WaitTimeoutError&) {
        // The browser may have saved it elsewhere: the user points at it.
    }
    return _ask_for_downloaded_pdf();
}

fs::path EParavoloWorkflow::_ask_for_downloaded_pdf() {
    const auto chosen = ask_file(
        prompt, "Εντοπισμός PDF e-Παραβόλου",
        "Η λήψη ολοκληρώθηκε, αλλά το PDF δεν εντοπίστηκε αυτόματα. Επιλέξτε το αρχείο που αποθηκεύτηκε.");
    if (!chosen) throw AutomationError("Δεν επιλέχθηκε το PDF του e-Παραβόλου.");
    std::error_code error;
    const fs::path path = fs::absolute(path_from_utf8(*chosen), error);
    if (error || !fs::is_regular_file(path, error) || !starts_with_pdf_signature(path)) {
        throw AutomationError("Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF.");
    }
    return path;
}

std::string EParavoloWorkflow::read_fee_code() {
    if (!driver) return {};
    std::string text;
    try {
        const Json shown = driver->execute_script("return document.body ? document.body.innerText : '';");
        if (shown.is_string()) text = shown.get<std::string>();
    } catch (const WebDriverError&) {
        return {};  // the copy is then taken as the first new PDF
    }
    // The issued fee's payment code is the one long run of digits on its page;
    // a tax number, an amount or a type code is far shorter.
    constexpr std::size_t SHORTEST_FEE_CODE = 15;
    std::size_t run_start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] >= '0' && text[i] <= '9') continue;
        if (i - run_start >= SHORTEST_FEE_CODE) return text.substr(run_start, i - run_start);
        run_start = i + 1;
    }
    return {};
}

DownloadSnapshot EParavoloWorkflow::_download_snapshot() const {
    return pdf_download_snapshot(watched_folders());
}

fs::path EParavoloWorkflow::_wait_for_pdf_download(const DownloadSnapshot& baseline) {
    // With the fee's payment code, the fee's copy is the PDF whose text holds it:
    // another PDF saved in the Downloads folder meanwhile is passed over, and when
    // only such PDFs come, the user points at the fee's copy.
    PdfAcceptance holds_code;
    if (!fee_code_.empty()) {
        holds_code = [this](const fs::path& pdf) {
            if (text_holds_number(read_pdf_text(pdf), fee_code_)) return true;
            say(status, "Το " + path_to_utf8(pdf.filename()) + " δεν αναφέρει τον κωδικό πληρωμής " +
                            fee_code_ + " και δεν θεωρείται PDF αυτού του e-Παραβόλου.");
            return false;
        };
    }
    return wait_for_stable_pdf(watched_folders(), baseline, timeouts.eparavolo_download,
                               timeouts.eparavolo_download_poll, browser_still_open(driver), holds_code,
                               timeouts.eparavolo_other_pdf_grace);
}

}  // namespace pelora
