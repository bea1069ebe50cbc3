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
    "Το αίτημα μπορεί να έχει ήδη υποβληθεί· ελέγξτε στην υπηρεσία πριν το υποβάλετε ξανά.";

std::vector<fs::path> watched_folders() {
    return {EPARAVOLO_DOWNLOAD_DIRECTORY(), user_downloads_directory()};
}

}  // namespace

EParavoloResult EParavoloWorkflow::_finish_after_manual_captcha(const std::shared_ptr<WebDriver>& session) {
    say(status, "Αναμονή για το CAPTCHA και την «Υποβολή Αιτήματος» από τον χρήστη…");
    // The person solves the captcha and submits in the browser meanwhile.
    const WebElement final_submit =
        _wait_action_button(FINAL_SUBMIT_LABEL, timeouts.eparavolo_manual, WaitFor::person);
    {
        // Once the final submission is sent, whether the fee was issued is read before a stop ends the run.
        const RunStop::HoldBack final_submission(&stop_);
        say(status, "Οριστική υποβολή του αιτήματος e-Παραβόλου…");
        _click(final_submit);

        // Both completion buttons shown: the fee has been issued. When they do
        // not come, the request may have been submitted all the same, and a
        // second submission would issue a second fee.
        try {
            _wait_action_button(PRINT_AGENCY_LABEL);
            _wait_action_button(PAY_CARD_LABEL);
        } catch (const AutomationError& failure) {
            throw AutomationError(std::string(failure.what()) + " " + POSSIBLY_SUBMITTED_NOTE);
        }
    }
    if (stop_.requested())
        throw RunStoppedError("Το e-Παράβολο εκδόθηκε· η σελίδα του παραμένει ανοιχτή στον browser.");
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
        const WebElement pay = _wait_action_button(PAY_CARD_LABEL);
        say(status, "Άνοιγμα πληρωμής e-Παραβόλου με κάρτα…");
        _click(pay);
        _click(_wait_action_button(PAYMENT_CONTINUE_LABEL));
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
    const WebElement print = _wait_action_button(PRINT_AGENCY_LABEL);
    say(status, "Λήψη του e-Παραβόλου μόνο για τον Φορέα…");
    fee_code_ = read_fee_code();
    // Taken just before the click: only a PDF that appears after it can be the fee's copy.
    const DownloadSnapshot baseline = _download_snapshot();
    _click(print);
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
    // A browser closed meanwhile saves nothing more: the wait ends with it.
    const auto check_browser = [session = driver] {
        if (!session) return;
        try {
            session->current_url();
        } catch (const WebDriverError&) {
            // A page dialog or a passing refusal: the download may still come.
        }
    };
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
                               timeouts.eparavolo_download_poll, check_browser, holds_code,
                               timeouts.eparavolo_other_pdf_grace);
}

}  // namespace pelora
