// After the request form: the user's captcha and submission, the final
// submission, the user's choice, and the agency copy captured from the
// browser's download or the card-payment page opened.
#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <system_error>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "eparavolo/eparavolo_workflow.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t MIN_PDF_BYTES = 5;
constexpr int STABLE_SIZE_CHECKS = 3;

bool starts_as_pdf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::array<char, 5> head{};
    if (!file.read(head.data(), head.size())) return false;
    return std::string_view(head.data(), head.size()) == "%PDF-";
}

bool has_pdf_extension(const fs::path& path) {
    std::string extension = path_to_utf8(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pdf";
}

struct PdfEntry {
    fs::path path;
    std::uintmax_t size = 0;
    std::int64_t modified_ns = 0;
};

// The folder's "*.pdf" files, newest first; a folder or file that cannot be read is left out.
std::vector<PdfEntry> pdf_files(const fs::path& folder) {
    std::vector<PdfEntry> found;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return found;
    for (const auto& entry : entries) {
        std::error_code entry_error;
        if (!entry.is_regular_file(entry_error) || !has_pdf_extension(entry.path())) continue;
        const std::uintmax_t size = entry.file_size(entry_error);
        if (entry_error) continue;
        const auto modified = entry.last_write_time(entry_error);
        if (entry_error) continue;
        found.push_back(
            {entry.path(), size,
             std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const PdfEntry& a, const PdfEntry& b) { return a.modified_ns > b.modified_ns; });
    return found;
}

std::vector<fs::path> watched_folders() {
    return {EPARAVOLO_DOWNLOAD_DIRECTORY(), user_downloads_directory()};
}

}  // namespace

EParavoloResult EParavoloWorkflow::_finish_after_manual_captcha(const std::shared_ptr<WebDriver>& session) {
    report("Αναμονή για το CAPTCHA και την «Υποβολή Αιτήματος» από τον χρήστη…");
    const WebElement final_submit = _wait_action_button(FINAL_SUBMIT_LABEL, timeouts.eparavolo_manual);
    report("Οριστική υποβολή του αιτήματος e-Παραβόλου…");
    _click(final_submit);

    // Both completion buttons shown: the fee has been issued.
    _wait_action_button(PRINT_AGENCY_LABEL);
    _wait_action_button(PAY_CARD_LABEL);
    report("Το e-Παράβολο εκδόθηκε. Επιλέξτε το επόμενο βήμα…");

    const PromptResponse answer = ask(std::make_shared<UiPrompt>(
        "choice", EPARAVOLO_COMPLETION_TITLE,
        "Το αίτημα ολοκληρώθηκε επιτυχώς. Επιλέξτε τι θέλετε να κάνει τώρα η εφαρμογή:",
        std::vector<PromptOption>{{PRINT_AGENCY_LABEL, EPARAVOLO_ACTION_PRINT_AGENCY},
                                  {PAY_CARD_LABEL, EPARAVOLO_ACTION_PAY_CARD}}));
    const auto* choice = std::get_if<std::string>(&answer);

    EParavoloResult result;
    result.driver = session;
    if (choice != nullptr && *choice == EPARAVOLO_ACTION_PRINT_AGENCY) {
        const fs::path pdf = _download_agency_pdf();
        report("Αποθηκεύτηκε το PDF e-Παραβόλου: " + path_to_utf8(pdf.filename()));
        result.saved_pdf = pdf;
        result.action = EPARAVOLO_ACTION_PRINT_AGENCY;
        result.message =
            "Το e-Παράβολο εκδόθηκε και αποθηκεύτηκε η εκτύπωση μόνο για τον Φορέα. Το PDF θα ανοίξει τώρα.";
        return result;
    }
    if (choice != nullptr && *choice == EPARAVOLO_ACTION_PAY_CARD) {
        const WebElement pay = _wait_action_button(PAY_CARD_LABEL);
        report("Άνοιγμα πληρωμής e-Παραβόλου με κάρτα…");
        _click(pay);
        _click(_wait_action_button(PAYMENT_CONTINUE_LABEL));
        // The card details are the user's alone: nothing on the payment page is touched.
        report("Άνοιξε η ασφαλής σελίδα πληρωμής. Η αυτοματοποίηση σταμάτησε.");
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
    const DownloadSnapshot baseline = _download_snapshot();
    const WebElement print = _wait_action_button(PRINT_AGENCY_LABEL);
    report("Λήψη του e-Παραβόλου μόνο για τον Φορέα…");
    _click(print);
    try {
        return _wait_for_pdf_download(baseline);
    } catch (const WaitTimeoutError&) {
        // The browser may have saved it elsewhere: the user points at it.
    }
    return _ask_for_downloaded_pdf();
}

fs::path EParavoloWorkflow::_ask_for_downloaded_pdf() {
    const PromptResponse answer = ask(std::make_shared<UiPrompt>(
        "file", "Εντοπισμός PDF e-Παραβόλου",
        "Η λήψη ολοκληρώθηκε, αλλά το PDF δεν εντοπίστηκε αυτόματα. Επιλέξτε το αρχείο που αποθηκεύτηκε."));
    const auto* chosen = std::get_if<std::string>(&answer);
    if (chosen == nullptr || chosen->empty()) throw AutomationError("Δεν επιλέχθηκε το PDF του e-Παραβόλου.");
    std::error_code error;
    const fs::path path = fs::absolute(path_from_utf8(*chosen), error);
    if (error || !fs::is_regular_file(path, error) || !starts_as_pdf(path)) {
        throw AutomationError("Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF.");
    }
    return path;
}

DownloadSnapshot EParavoloWorkflow::_download_snapshot() const {
    DownloadSnapshot snapshot;
    for (const fs::path& folder : watched_folders()) {
        for (const PdfEntry& entry : pdf_files(folder))
            snapshot[entry.path] = {entry.size, entry.modified_ns};
    }
    return snapshot;
}

fs::path EParavoloWorkflow::_wait_for_pdf_download(const DownloadSnapshot& baseline) {
    // Size last seen and how many checks in a row have seen it, by path.
    std::map<fs::path, std::pair<std::uintmax_t, int>> stability;
    const std::vector<fs::path> folders = watched_folders();
    return *poll_until(
        [&]() -> std::optional<fs::path> {
            for (const fs::path& folder : folders) {
                for (const PdfEntry& entry : pdf_files(folder)) {
                    const auto before = baseline.find(entry.path);
                    if (before != baseline.end() &&
                        before->second == std::pair{entry.size, entry.modified_ns}) {
                        continue;
                    }
                    if (entry.size < MIN_PDF_BYTES || !starts_as_pdf(entry.path)) continue;
                    auto& [size, checks] = stability[entry.path];
                    if (checks > 0 && size == entry.size) {
                        ++checks;
                    } else {
                        size = entry.size;
                        checks = 1;
                    }
                    if (checks >= STABLE_SIZE_CHECKS) return entry.path;
                }
            }
            return std::nullopt;
        },
        timeouts.eparavolo_download, timeouts.eparavolo_download_poll);
}

}  // namespace pelora
