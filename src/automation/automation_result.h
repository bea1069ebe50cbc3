#pragma once
// What a finished certification hands to the window.
#include <filesystem>
#include <string>

#include "app/browser_session.h"

namespace pelora {

struct AutomationResult {
    BrowserSessionPtr driver;            // the still open browser; the window owns it from now on
    std::filesystem::path verified_pdf;  // the certified PDF in the download folder
    bool uploaded_to_student = false;    // also uploaded to the candidate on the portal
    std::string message;                 // Greek summary for the completion box
};

}  // namespace pelora
