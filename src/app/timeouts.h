#pragma once
// Every time limit and poll interval of the browser jobs and the stores, in one value.
// The automation classes take a Timeouts with these defaults; tests pass short
// limits so that failure paths run in seconds. The product never shortens them.
#include <chrono>

#include "app/limits.h"

namespace pelora {

using Duration = std::chrono::milliseconds;

constexpr Duration seconds(double s) { return Duration(static_cast<long long>(s * 1000.0 + 0.5)); }

struct Timeouts {
    // --- shared by the certification and the portal --------------------------------
    Duration default_timeout = seconds(DEFAULT_TIMEOUT_SECONDS);
    Duration manual_login = seconds(MANUAL_LOGIN_TIMEOUT_SECONDS);
    Duration otp = seconds(OTP_TIMEOUT_SECONDS);
    Duration download = seconds(DOWNLOAD_TIMEOUT_SECONDS);
    Duration poll_interval = seconds(0.5);  // any polling wait that names no other interval
    Duration page_load = seconds(60);

    // --- page toolkit -----------------------------------------------------------------
    Duration transition_timeout = seconds(20);
    Duration transition_poll = seconds(0.25);
    Duration cookie_poll = seconds(0.2);
    Duration cookie_close = seconds(10);           // the notice must be gone this long after its click
    Duration cookie_after_intercept = seconds(2);  // look for the notice after an intercepted click

    // --- certification flow and download capture -------------------------------------
    Duration taxisnet_cookie_wait = seconds(15);  // the notice on the way to TAXISnet
    Duration sign_in_refusal = seconds(3);        // the sign-in form still shown this long: refused
    Duration page_state_poll = seconds(0.25);
    Duration upload_report = seconds(5);  // the file field reports the chosen file
    Duration save_action = seconds(30);   // "Αποθήκευση" when the direct download failed
    Duration direct_download_script = seconds(90);
    // A fresh download that cannot be moved yet (a virus scanner holding it): moved
    // again until this has passed, then copied.
    Duration publish_retry = seconds(5);
    Duration publish_retry_interval = seconds(0.25);

    // --- driving-school portal -----------------------------------------------------------
    Duration portal_menu = seconds(12);                  // the candidates menu entry, and the page behind it
    Duration portal_query_in_url = seconds(6);           // the page writes the filter into its address
    Duration portal_query_in_rebuilt_url = seconds(10);  // ... after the system navigated there itself
    Duration portal_busy = seconds(15);
    Duration portal_preview = seconds(15);  // preview or rejection after a drop-zone file
    Duration portal_preview_retry = seconds(12);
    Duration portal_add_button = seconds(4);
    Duration portal_add_button_retry = seconds(12);
    Duration portal_add_button_after_stale = seconds(8);
    Duration portal_attachment_options = seconds(8);
    Duration portal_upload_result = seconds(15);  // the portal's answer after "Προσθήκη αρχείου"
    // Fixed pauses that let the portal's framework settle; only tests shorten them.
    Duration portal_filter_settle = seconds(0.9);    // after the filter was typed
    Duration portal_results_settle = seconds(0.4);   // after the busy indicator went
    Duration portal_type_chosen = seconds(0.8);      // after the attachment type was clicked
    Duration portal_before_file = seconds(1.2);      // before the file goes into the drop zone
    Duration portal_rechoice_settle = seconds(1.0);  // after the type was chosen again
    Duration portal_rechoice_retry = seconds(0.4);   // before the next try to choose it again

    // --- e-Paravolo ---------------------------------------------------------------------
    Duration eparavolo_timeout = seconds(EPARAVOLO_TIMEOUT_SECONDS);
    Duration eparavolo_manual = seconds(EPARAVOLO_MANUAL_TIMEOUT_SECONDS);
    Duration eparavolo_download = seconds(EPARAVOLO_DOWNLOAD_TIMEOUT_SECONDS);
    Duration eparavolo_options_poll = seconds(EPARAVOLO_OPTIONS_POLL_SECONDS);
    Duration eparavolo_button_poll = seconds(0.35);
    Duration eparavolo_email_checkbox = seconds(10);
    Duration eparavolo_download_poll = seconds(0.5);
    // After a finished PDF that is not the fee's copy: how long another may still come.
    Duration eparavolo_other_pdf_grace = seconds(10);

    // --- profile database ---------------------------------------------------------------
    Duration database_busy = seconds(30);  // wait for another writer's lock
};

}  // namespace pelora
