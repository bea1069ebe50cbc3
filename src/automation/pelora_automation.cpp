/*
 * Prepares and clears away what a run works with: its session download folder, its browser and its
 * credentials. _open_browser creates the folder, records it and starts the browser that saves into
 * it; _cleanup_session_download_directory takes the folder out of the field again and removes it
 * unless it holds a PDF. Since abandon may come from another thread, `abandoned_` and the folder
 * field are changed under run_state_mutex_, and whichever of abandon and _open_browser gets there
 * second deals with the folder.
 */
#include "automation/pelora_automation.h"

#include <stdexcept>
#include <system_error>
#include <utility>

#include "app/errors.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "automation/folder_fault.h"
#include "platform/secure_memory.h"
#include "platform/webdriver/private_directory.h"

namespace pelora {
namespace fs = std::filesystem;

PeloraAutomation::PeloraAutomation(fs::path pdf_path, std::string username, SecretString password,
                                   bool fill_credentials, std::string browser_name, StatusCallback status,
                                   PromptCallback prompt, ServiceEndpoints endpoints, Timeouts timeouts,
                                   BrowserLaunchSettings launch_settings)
    : pdf_path(std::move(pdf_path)),
      username(std::move(username)),
      password(std::move(password)),
      fill_credentials(fill_credentials),
      browser_name(std::move(browser_name)),
      status(std::move(status)),
      prompt(std::move(prompt)),
      endpoints(std::move(endpoints)),
      timeouts(timeouts),
      launch_settings(std::move(launch_settings)) {}

// Covers an object whose run never started as well, since the credentials are held from
// construction on.
PeloraAutomation::~PeloraAutomation() {
    secure_wipe(username);
    secure_wipe(password);
}

void PeloraAutomation::report(const std::string& line) const {
    if (status) status(line);
}

fs::path PeloraAutomation::_active_download_directory() const {
    return session_download_directory.empty() ? DOWNLOAD_DIRECTORY() : session_download_directory;
}

void PeloraAutomation::_cleanup_session_download_directory() {
    fs::path folder;
    {
        // The field is emptied under the lock, so a second call finds nothing to do; deleting
        // files and calling `status` happen after the mutex is released.
        std::lock_guard lock(run_state_mutex_);
        folder = std::exchange(session_download_directory, fs::path());
    }
    if (folder.empty()) return;
    // The user is told only when the folder has not been named to them already; the exchange also
    // resets that mark.
    remove_session_folder_unless_it_holds_a_pdf(folder, !std::exchange(session_folder_named_, false));
}

void PeloraAutomation::remove_session_folder_unless_it_holds_a_pdf(const fs::path& folder, bool tell) {
    if (!holds_pdf(folder)) {
        // Removal must not throw: _open_browser cleans up inside a catch block, and a new
        // exception there would replace the one that explains why the browser failed.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        return;
    }
    // Filed at the next start when it is a complete PDF; until then the user can see it.
    const fs::path shown = show_kept_session_folder(folder);
    if (tell) {
        report("Ο φάκελος λήψεων αυτής της εκτέλεσης κρατήθηκε επειδή περιέχει PDF: " + path_to_utf8(shown) +
               ". Ένα ολοκληρωμένο PDF θα μεταφερθεί στον φάκελο λήψεων στην επόμενη εκκίνηση.");
    }
}

void PeloraAutomation::abandon() {
    std::lock_guard lock(run_state_mutex_);
    // Set even when there is no folder yet, so that an _open_browser still creating one sees it
    // and removes its folder itself.
    abandoned_ = true;
    if (session_download_directory.empty()) return;
    // With `tell` false, `status` is not called from this thread while the mutex is held.
    remove_session_folder_unless_it_holds_a_pdf(session_download_directory, false);
    // The field stays set: the worker still reads it until the program ends.
}

void PeloraAutomation::_open_browser() {
    const BrowserOpening opening{private_window_status(browser_name), downloads_refused_line()};
    {
        fs::path folder;
        try {
            fs::create_directories(DOWNLOAD_DIRECTORY());
            folder = create_private_directory(DOWNLOAD_DIRECTORY(), SESSION_DOWNLOAD_PREFIX,
                                              FolderVisibility::hidden);
        } catch (const fs::filesystem_error& failure) {
            // Before any browser opened: the folder is what failed.
            throw AutomationError(folder_fault_message(DOWNLOAD_DIRECTORY(), failure.code()));
        }
        // The folder was created without the lock, so abandon may have run meanwhile. Checking the
        // flag and storing the folder in one locked section leaves no moment in which abandon
        // could miss it.
        std::lock_guard lock(run_state_mutex_);
        if (abandoned_) {
            // The program is ending: the folder must not outlive it.
            std::error_code ignored;
            fs::remove_all(folder, ignored);
            throw AutomationError("Η εργασία διακόπηκε επειδή η εφαρμογή κλείνει.");
        }
        session_download_directory = std::move(folder);
    }
    try {
        // The browser is a separate process, so it gets an absolute path that does not depend on a
        // working directory.
        open_private_browser(browser_name, fs::absolute(_active_download_directory()), launch_settings, status,
                             opening, timeouts.page_load, [this](std::shared_ptr<WebDriver> session) {
                                 // The interrupter holds its own shared_ptr, so the session it
                                 // would interrupt stays alive even if `driver` is reset.
                                 driver = session;
                                 // A stop cuts short the command in flight; the session itself stays open.
                                 stop_.set_interrupter([session](bool interrupted) {
                                     session->interrupt_commands(interrupted);
                                 });
                             });
    } catch (...) {
        // No run follows a browser that did not open, so nothing else would remove the folder.
        _cleanup_session_download_directory();
        throw;
    }
}

std::string PeloraAutomation::downloads_refused_line() const {
    return "Ο " + browser_name +
           " δεν δέχτηκε την αρχική ρύθμιση λήψεων. Θα χρησιμοποιηθεί η απευθείας ασφαλής λήψη του PDF.";
}

void PeloraAutomation::_configure_chrome_downloads(WebDriver& session) {
    // A refusal is only reported and does not end the run.
    if (!configure_chromium_downloads(session, fs::absolute(_active_download_directory())))
        report(downloads_refused_line());
}

}  // namespace pelora
