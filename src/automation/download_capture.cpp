// The certified PDF: waiting for the service's save action, fetching the PDF
// directly by page script or through the browser's own download, the question
// to the user when neither works, and the filing under the next free name.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <system_error>
#include <variant>

#include "app/base64.h"
#include "app/errors.h"
#include "app/file_fault.h"
#include "app/file_io.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/polling_wait.h"
#include "app/run_stop.h"
#include "automation/pelora_automation.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// Shared by the paths that look for a name here: all of them give up with this text once indexes 0
// to MAX_VERIFIED_PDF_INDEX are taken.
constexpr const char* NO_FREE_VERIFIED_NAME =
    "Δεν βρέθηκε διαθέσιμο όνομα για το νέο ψηφιακά βεβαιωμένο PDF.";

// Fetches arguments[0] with the page's cookies and reports {ok, dataUrl} or
// {ok: false, error}; every failure is caught so that it reaches the callback.
constexpr const char* DIRECT_DOWNLOAD_SCRIPT = R"JS(
const url = arguments[0];
const done = arguments[arguments.length - 1];
fetch(url, {credentials: 'include', cache: 'no-store'})
  .then((response) => {
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.blob();
  })
  .then((blob) => {
    const reader = new FileReader();
    reader.onload = () => done({ok: true, dataUrl: reader.result});
    reader.onerror = () => done({ok: false, error: 'FileReader'});
    reader.readAsDataURL(blob);
  })
  .catch((error) => done({ok: false, error: String(error)}));
)JS";

// Gives the script's error text for a message to the user, or an empty string when there is none
// to show: no object, no "error" key, or null. A string is taken as it is, so a 404 answer arrives
// as "Error: HTTP 404"; another JSON type is dumped as JSON text rather than making the conversion
// throw.
std::string report_error_text(const Json& report) {
    if (!report.is_object() || !report.contains("error")) return {};
    const Json& error = report["error"];
    if (error.is_null()) return {};
    return error.is_string() ? error.get<std::string>() : error.dump();
}

}  // namespace

// Tries up to three ways to get the PDF, each used when the one before ends in AutomationError:
// the page script (Chromium browsers with a web address), a click with the browser's own download,
// and the user's choice of a file. Publishing comes after the try block, so a failure to file the
// PDF does not ask the user to pick it again.
fs::path PeloraAutomation::_save_verified_pdf(WebDriver& session) {
    // Taken before the wait and before a click: a PDF that landed before the snapshot would count
    // as an old one and never be found as new.
    const DownloadSnapshot baseline = _download_snapshot();
    report("Αναμονή ολοκλήρωσης του SMS. Μόλις εμφανιστεί η πράσινη «Αποθήκευση», θα πατηθεί αυτόματα…");
    fs::path download;
    try {
        // The person completes the SMS step in the browser meanwhile.
        const std::string url = redo_when_replaced(
            [&] {
                // For a link, the href property is the address already resolved against the page,
                // so a relative link also passes the scheme test below. It is read in the same
                // step as the search, so a replaced button leads to a new search.
                return wait_unique(session, By::xpath, _action_xpath(SAVE_LABEL), timeouts.otp, SAVE_LABEL,
                                   WaitFor::person)
                    .get_property_text("href");
            },
            timeouts.otp, replaced_button_message(SAVE_LABEL));
        const bool chromium = browser_name == "Chrome" || browser_name == "Microsoft Edge";
        if (chromium && (url.starts_with("https://") || url.starts_with("http://"))) {
            report("Λήψη του νέου ψηφιακά βεβαιωμένου PDF χωρίς παράθυρο «Αποθήκευση ως»…");
            try {
                // This path writes straight into the download folder, so publishing finds the file
                // outside the session folder and leaves it there.
                download = _download_pdf_through_browser(session, url);
            } catch (const AutomationError& direct_error) {
                report(std::string("Η απευθείας λήψη δεν ολοκληρώθηκε (") + direct_error.what() +
                       "). Δοκιμή με τη ρύθμιση λήψεων του " + browser_name + "…");
                // A failure of this click or wait, thrown inside the handler, reaches the outer
                // catch and so the choice by hand.
                _click_action(session, SAVE_LABEL, timeouts.save_action);
                download = _wait_for_download(baseline);
            }
        } else {
            _click_action(session, SAVE_LABEL, timeouts.save_action);
            report("Λήψη του νέου ψηφιακά βεβαιωμένου PDF…");
            download = _wait_for_download(baseline);
        }
    } catch (const AutomationError&) {
        download = pick_verified_pdf_by_hand();
    }
    const fs::path filed = _publish_session_download(download);
    report("Αποθηκεύτηκε το ψηφιακά βεβαιωμένο PDF: " + path_to_utf8(filed.filename()));
    return filed;
}

// Returns an absolute path to an existing file that has a .pdf extension and begins with the PDF
// signature; a cancelled, empty or unsuitable answer throws AutomationError. The file may lie
// anywhere: publishing moves it only if it is in the session folder.
fs::path PeloraAutomation::pick_verified_pdf_by_hand() {
    // The dialog opens in the run's own download folder, where a download that
    // finishes late lands.
    std::string start_folder;
    {
        // Held only while the path is copied, since keep_session_folder_for changes it under the
        // same mutex; the dialog must not open with the lock held, as it can stay open for long.
        std::lock_guard lock(run_state_mutex_);
        if (!session_download_directory.empty()) start_folder = path_to_utf8(session_download_directory);
    }
    const PromptResponse answer =
        ask(std::make_shared<UiPrompt>("file", "Εντοπισμός βεβαιωμένου PDF",
                                       "Δεν εντοπίστηκε αυτόματα η λήψη. Επιλέξτε χειροκίνητα το νέο ψηφιακά "
                                       "βεβαιωμένο PDF που αποθηκεύτηκε.",
                                       std::vector<PromptOption>{}, start_folder));
    const std::string* text = std::get_if<std::string>(&answer);
    if (text == nullptr || text->empty())
        throw AutomationError("Δεν επιλέχθηκε το νέο ψηφιακά βεβαιωμένο PDF.");

    std::error_code error;
    const fs::path chosen =
        fs::absolute(text->starts_with('~') ? expand_home(*text) : path_from_utf8(*text), error);
    const AutomationError not_a_pdf("Το επιλεγμένο αρχείο δεν είναι έγκυρο PDF.");
    if (error || !fs::is_regular_file(chosen, error)) throw not_a_pdf;
    std::string extension = path_to_utf8(chosen.extension());
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which UTF-8 bytes above 0x7F become where char is signed. ".PDF" is accepted as ".pdf".
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension != ".pdf") throw not_a_pdf;
    const auto head = read_file_prefix(chosen, PDF_SIGNATURE.size());
    if (!head) throw AutomationError("Το επιλεγμένο PDF δεν μπορεί να διαβαστεί.");
    if (*head != PDF_SIGNATURE) throw not_a_pdf;
    return chosen;
}

DownloadSnapshot PeloraAutomation::_download_snapshot() const {
    return pdf_download_snapshot({_active_download_directory()});
}

// Only the timeout is turned into AutomationError, which sends _save_verified_pdf to the choice by
// hand; other exceptions pass through unchanged.
fs::path PeloraAutomation::_wait_for_download(const DownloadSnapshot& baseline) {
    try {
        return wait_for_stable_pdf({_active_download_directory()}, baseline, timeouts.download,
                                   timeouts.poll_interval, browser_still_open(driver));
    } catch (const WaitTimeoutError&) {
        throw AutomationError("Δεν εντοπίστηκε αυτόματα το νέο ψηφιακά βεβαιωμένο PDF.");
    }
}

// Tells which name is free at the moment of the call and reserves nothing, so a writer must still
// create the file exclusively.
fs::path PeloraAutomation::_next_verified_pdf_path() const {
    const fs::path folder = DOWNLOAD_DIRECTORY();
    for (int index = 0; index <= MAX_VERIFIED_PDF_INDEX; ++index) {
        const fs::path candidate = numbered_path(folder / VERIFIED_PDF_NAME, index);
        std::error_code error;
        // A dangling link counts as taken: nothing is ever written through it.
        const fs::file_status status = fs::symlink_status(candidate, error);
        if (!fs::exists(status)) return candidate;
    }
    throw AutomationError(NO_FREE_VERIFIED_NAME);
}

// Moves a PDF out of the session folder into the download folder and returns its final place. A
// file from elsewhere, such as a direct download or one picked by hand, is returned where it is.
fs::path PeloraAutomation::_publish_session_download(const fs::path& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (session_download_directory.empty()) return absolute;
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    // Both sides are canonical, so two spellings of one folder compare equal. The order matters,
    // because the second call overwrites `error`: the first result is checked before it and the
    // second after it. A folder that cannot be resolved counts as a different one.
    const bool in_session_folder =
        !error && folder == fs::weakly_canonical(session_download_directory, error) && !error;
    if (!in_session_folder) return absolute;
    // The lowest free name, taken by a rename that never replaces: a file that
    // appears under the chosen name meanwhile moves this one to the next name.
    // A fresh download may be held for a moment (a virus scanner reading it), so
    // the move is tried again for a while and then a copy is made instead.
    const std::string not_moved =
        "Το νέο ψηφιακά βεβαιωμένο PDF δεν μπόρεσε να μεταφερθεί στον φάκελο λήψεων.";
    const auto deadline = std::chrono::steady_clock::now() + timeouts.publish_retry;
    std::optional<FiledPdf> filed;
    bool refused = false;
    // Three ways out: filed, no free name (`filed` empty, with no further try), or refused until
    // the deadline. The clock is read only after a refusal, so at least one move is tried even
    // with a zero limit.
    for (;;) {
        try {
            filed = file_as_certified_pdf(absolute, DOWNLOAD_DIRECTORY(), false);
            // Clears a refusal from an earlier round; otherwise the copy step below would try to
            // file a PDF that has already been moved.
            refused = false;
            break;
        } catch (const fs::filesystem_error&) {
            refused = true;
            if (std::chrono::steady_clock::now() >= deadline) break;
            run_pause(timeouts.publish_retry_interval);
        }
    }
    if (refused) {
        try {
            // Tries the move once more and copies only if that is refused too.
            filed = file_as_certified_pdf(absolute, DOWNLOAD_DIRECTORY(), true);
        } catch (const fs::filesystem_error& failure) {
            keep_session_folder_for(
                absolute, with_file_fault(not_moved, failure, DOWNLOAD_DIRECTORY() / VERIFIED_PDF_NAME));
        }
    }
    // keep_session_folder_for always ends by throwing, so `filed` holds a value from here on.
    if (!filed) keep_session_folder_for(absolute, NO_FREE_VERIFIED_NAME);
    if (filed->copied)
        report("Το PDF αντιγράφηκε στον φάκελο λήψεων, επειδή η μετακίνησή του δεν επιτράπηκε.");
    return filed->path;
}

// Never returns normally: it shows the folder, reports where the PDF is and throws `reason` with
// that place added.
void PeloraAutomation::keep_session_folder_for(const fs::path& pdf, const std::string& reason) {
    fs::path kept;
    {
        std::lock_guard lock(run_state_mutex_);
        // Shown, so that the user finds the PDF there; removed once it holds none.
        session_download_directory = show_kept_session_folder(session_download_directory);
        kept = session_download_directory;
        // Set under the same lock as the path, so a thread holding the mutex sees both changes
        // together.
        session_folder_named_ = true;
    }
    // Built from the folder's present path, because showing it may have renamed it and `pdf` would
    // then point to the old name.
    const std::string where = path_to_utf8(kept / pdf.filename());
    report("Το ψηφιακά βεβαιωμένο PDF παραμένει στο " + where + ".");
    throw AutomationError(reason + " Το PDF παραμένει στο «" + where +
                          "» και θα μεταφερθεί στον φάκελο λήψεων στην επόμενη εκκίνηση της εφαρμογής.");
}

// Has the page fetch the PDF as a base64 data URL, checks it and writes it under the first free
// name in the download folder. Driver, fetch, content and write failures become AutomationError,
// on which the caller falls back to the save button.
fs::path PeloraAutomation::_download_pdf_through_browser(WebDriver& session,
                                                         const std::string& download_url) {
    Json outcome;
    bool driver_failed = false;
    {
        // The session's script limit is put back whatever happens to the fetch.
        struct RestoreScriptTimeout {
            WebDriver& session;
            std::optional<Duration> original;
            // Does nothing when the old limit could not be read, as it was then not changed
            // either. Exceptions are swallowed because one leaving a destructor would end the
            // program.
            ~RestoreScriptTimeout() {
                if (!original) return;
                try {
                    session.set_script_timeout(*original);
                } catch (...) {
                }
            }
        } restore{session, std::nullopt};
        try {
            restore.original = session.script_timeout();
            session.set_script_timeout(timeouts.direct_download_script);
            outcome = session.execute_async_script(DIRECT_DOWNLOAD_SCRIPT, Json::array({download_url}));
        } catch (const WebDriverError&) {
            driver_failed = true;
        }
    }
    const std::string cannot_fetch =
        "Ο " + browser_name + " δεν μπόρεσε να λάβει απευθείας το βεβαιωμένο PDF";
    if (driver_failed) throw AutomationError(cannot_fetch + ".");
    // Only a boolean true passes; a null or otherwise shaped outcome is a failed fetch.
    if (!outcome.is_object() || !outcome.contains("ok") || outcome["ok"] != true) {
        const std::string detail = report_error_text(outcome);
        throw AutomationError(cannot_fetch + (detail.empty() ? std::string(".") : ": " + detail));
    }

    const AutomationError invalid("Η απευθείας λήψη δεν επέστρεψε έγκυρο PDF.");
    if (!outcome.contains("dataUrl") || !outcome["dataUrl"].is_string()) throw invalid;
    const std::string& data_url = outcome["dataUrl"].get_ref<const std::string&>();
    const auto comma = data_url.find(',');
    if (comma == std::string::npos) throw invalid;
    // The payload follows the first comma: "data:application/pdf;base64,JVBERi0x" decodes to
    // "%PDF-1".
    const auto bytes = strict_base64_decode(std::string_view(data_url).substr(comma + 1));
    // The size is checked first, so that std::equal does not read past the end of a short answer.
    if (!bytes || bytes->size() < PDF_SIGNATURE.size() ||
        !std::equal(PDF_SIGNATURE.begin(), PDF_SIGNATURE.end(), bytes->begin())) {
        throw invalid;
    }

    const std::string_view content(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    try {
        fs::create_directories(DOWNLOAD_DIRECTORY());
        // Created exclusively: a name taken meanwhile moves on to the next one.
        for (int index = 0; index <= MAX_VERIFIED_PDF_INDEX; ++index) {
            const fs::path target = numbered_path(DOWNLOAD_DIRECTORY() / VERIFIED_PDF_NAME, index);
            try {
                write_new_file(target, content);
                return fs::absolute(target);
            } catch (const fs::filesystem_error& failure) {
                if (failure.code() != std::errc::file_exists) throw;
            }
        }
    } catch (const std::exception& failure) {
        throw AutomationError(with_file_fault("Το νέο ψηφιακά βεβαιωμένο PDF δεν μπόρεσε να αποθηκευτεί.",
                                              failure, DOWNLOAD_DIRECTORY() / VERIFIED_PDF_NAME));
    }
    // Stands outside the try block, so that this message is not wrapped as a file fault.
    throw AutomationError(NO_FREE_VERIFIED_NAME);
}

}  // namespace pelora
