#pragma once
// How a certification run reaches the driving-school portal after the certified
// PDF has been filed. The portal's steps live in driving_school/, which
// implements this interface; the window joins the two when it builds a run, so
// automation/ never includes driving_school/.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace pelora {

class PeloraAutomation;
class WebDriver;

class CandidatePortal {
public:
    virtual ~CandidatePortal() = default;

    // Uploads `verified_pdf` to the candidate's record as a declaration of
    // `declaration_type` ("theory" or "practice"), in the run's own browser
    // window. True when uploaded, false when the user cancelled on the way.
    // Failures are AutomationError or the WebDriver client's errors. The portal
    // uses the run's page toolkit, status and prompt callbacks, time limits and
    // service endpoints through `run`.
    virtual bool _upload_to_candidate(PeloraAutomation& run, WebDriver& driver,
                                      const std::filesystem::path& verified_pdf,
                                      const std::string& declaration_type) = 0;
};

// Gives the portal for one run; the window holds it.
using CandidatePortalFactory = std::function<std::unique_ptr<CandidatePortal>()>;

}  // namespace pelora
