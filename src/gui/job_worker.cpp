/*
 * Ends browser sessions without letting an exception out, and turns a job's failure into the Greek
 * sentence for the user. The failure arrives as a stored exception, so friendly_error rethrows it
 * and lets the catch clauses sort it by type.
 */
#include "gui/job_worker.h"

#include "app/errors.h"
#include "app/polling_wait.h"
#include "app/run_stop.h"
#include "platform/webdriver/webdriver_errors.h"

namespace pelora {

void quit_quietly(const BrowserSessionPtr& session) {
    if (!session) return;
    try {
        session->quit();
    } catch (...) {
    }
}

std::string friendly_error(const std::exception_ptr& failure, bool browser_open) {
    try {
        // A null failure throws nothing and gets the general text below, as does an exception of a
        // type not listed. The browser_open flag matters only for that general text.
        if (failure) std::rethrow_exception(failure);
    } catch (const AutomationError& error) {
        return error.what();
    } catch (const RunStoppedError& stopped) {
        return stopped.what();
    } catch (const CommandInterruptedError&) {
        return RUN_STOPPED_TEXT;
    } catch (const SessionLostError&) {
        return "Ο browser έκλεισε πριν ολοκληρωθεί η διαδικασία.";
    } catch (const WaitTimeoutError&) {
        return "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.";
    } catch (const TimeoutError&) {  // the driver's own page-load or script limit
        return "Η σελίδα άργησε να ανταποκριθεί. Ελέγξτε τον ανοιχτό browser και δοκιμάστε ξανά.";
    } catch (...) {
    }
    if (!browser_open) return "Παρουσιάστηκε απρόβλεπτο σφάλμα πριν ανοίξει ο browser.";
    return "Παρουσιάστηκε απρόβλεπτο σφάλμα. Ο browser έμεινε ανοιχτός στο σημείο όπου σταμάτησε η "
           "διαδικασία.";
}

}  // namespace pelora
