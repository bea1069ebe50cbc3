#pragma once
// The driving-school portal, reached from a certification run in the run's own
// browser window: sign-in through TAXISnet, the candidate search, and the
// upload of the certified PDF to the candidate's record. The portal is an
// Angular Material application; the selectors below are its page vocabulary.
//
// The class holds no state: every operation works on the run it is given, with
// the run's page toolkit, status and prompt callbacks, time limits and endpoints.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "automation/candidate_portal.h"
#include "automation/pelora_automation.h"
#include "driving_school/pdf_identity.h"

namespace pelora {

// What to look for: a surname or a tax number, and the tax number read from the PDF (maybe empty).
struct CandidateSearchRequest {
    std::string query;
    std::string tax_id;

    bool operator==(const CandidateSearchRequest&) const = default;
};

// Which page the portal's sign-in button led to.
enum class PortalState { credentials, authorization, portal };

class DrivingSchoolPortal final : public CandidatePortal {
public:
    // Size check, identity, search confirmation, sign-in, candidate, upload dialog.
    bool _upload_to_candidate(PeloraAutomation& run, WebDriver& driver,
                              const std::filesystem::path& verified_pdf,
                              const std::string& declaration_type) override;

    // --- sign-in and candidate search (portal_sign_in.cpp, candidate_search.cpp) --------
    // The user confirms or corrects the surname; nothing when cancelled or left empty.
    std::optional<CandidateSearchRequest> _confirm_candidate_search(PeloraAutomation& run,
                                                                    const CandidateIdentity& identity);
    void _login_to_driving_school(PeloraAutomation& run, WebDriver& driver);
    PortalState _wait_for_portal_state(PeloraAutomation& run, WebDriver& driver, Duration timeout);
    void _open_candidates(PeloraAutomation& run, WebDriver& driver);
    // The displayed links to candidate records, one per address, in table order.
    static std::vector<WebElement> _candidate_links(WebDriver& driver);
    std::vector<WebElement> _apply_candidate_filter(PeloraAutomation& run, WebDriver& driver,
                                                    const std::string& query_text);
    // Opens the record of the candidate found by `surname` (a surname or a tax
    // number); false when the user cancelled.
    bool _choose_candidate(PeloraAutomation& run, WebDriver& driver, const std::string& surname,
                           const std::string& tax_id);

    // --- attachment upload (attachment_upload.cpp, dropzone_upload.cpp) -----------------
    WebElement _open_upload_dialog(PeloraAutomation& run, WebDriver& driver);
    static std::vector<std::size_t> _matching_attachment_options(const std::vector<std::string>& option_texts,
                                                                 const std::string& declaration_type);
    std::string _select_attachment_type(PeloraAutomation& run, WebDriver& driver, const WebElement& dialog,
                                        const std::string& declaration_type);
    // True when DevTools put the file into the drop zone (Chrome and Edge only).
    static bool _set_chromium_dropzone_file(WebDriver& driver, const std::filesystem::path& pdf_path);
    void _upload_verified_pdf(PeloraAutomation& run, WebDriver& driver, const WebElement& dialog,
                              const std::filesystem::path& verified_pdf,
                              const std::string& attachment_type_label);

private:
    static bool is_candidates_page_ready(WebDriver& driver);
    static bool type_candidate_query(PeloraAutomation& run, WebDriver& driver, const std::string& query);
    static bool address_carries_query(WebDriver& driver, const std::string& query);
    static std::string result_row_label(const WebElement& link, std::size_t number);
    static void reselect_attachment_type(PeloraAutomation& run, WebDriver& driver, const std::string& label);
    static void press_add_and_wait_for_close(PeloraAutomation& run, WebDriver& driver,
                                             const WebElement& add_button);
};

}  // namespace pelora
