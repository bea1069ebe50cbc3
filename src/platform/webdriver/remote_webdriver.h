#pragma once
// The real WebDriver client: starts the driver, creates one session over W3C
// WebDriver and ends both again. Neither the driver nor the browser outlives the
// session: quitting ends the driver, ends the browser when the driver could not
// close it (only a browser that the driver started: POSIX checks its process
// group, Windows holds the driver and the browser in a job object), and removes
// the browser's own user-data folder.
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/webdriver/driver_process.h"
#include "platform/webdriver/http_json_client.h"
#include "platform/webdriver/private_directory.h"
#include "platform/webdriver/webdriver.h"

namespace pelora {

struct DriverLaunch {
    std::string driver_name;                  // "chromedriver", "msedgedriver" or "geckodriver"
    std::filesystem::path driver_executable;  // empty: driver_name found on PATH
    std::string devtools_vendor;              // "goog" or "ms"; empty where DevTools is not passed through
    Duration startup_limit = seconds(60);     // driver start plus browser start
};

class RemoteWebDriver final : public WebDriver {
public:
    // Starts the driver and a session with these capabilities (the "alwaysMatch"
    // set). DriverStartError when the driver cannot be found or started or the
    // browser does not start; nothing is left running then.
    static std::shared_ptr<RemoteWebDriver> start(const DriverLaunch& launch, const Json& capabilities);

    ~RemoteWebDriver() override;

    void set_page_load_timeout(Duration limit) override;
    Duration script_timeout() override;
    void set_script_timeout(Duration limit) override;
    void get(const std::string& url) override;
    std::string current_url() override;
    std::vector<WebElement> find_elements(By by, const std::string& selector) override;
    WebElement find_element(By by, const std::string& selector) override;
    std::vector<WebElement> find_child_elements(const std::string& element_id, By by,
                                                const std::string& selector) override;
    WebElement find_child_element(const std::string& element_id, By by, const std::string& selector) override;
    bool element_displayed(const std::string& element_id) override;
    bool element_enabled(const std::string& element_id) override;
    bool element_selected(const std::string& element_id) override;
    std::string element_text(const std::string& element_id) override;
    std::optional<std::string> element_attribute(const std::string& element_id,
                                                 const std::string& name) override;
    Json element_property(const std::string& element_id, const std::string& name) override;
    void element_click(const std::string& element_id) override;
    void element_clear(const std::string& element_id) override;
    void element_send_keys(const std::string& element_id, std::string_view keys) override;
    Json execute_script(const std::string& script, const Json& arguments) override;
    Json execute_async_script(const std::string& script, const Json& arguments) override;
    Json execute_cdp_cmd(const std::string& command, const Json& parameters) override;
    const Json& capabilities() const override { return capabilities_; }
    void interrupt_commands(bool interrupted) override;
    void quit() override;
    // Whether a command has found the session lost (SessionLostError).
    bool lost() const { return lost_; }

    // The browser's main process, as the session reports it (0 when it does not).
    long browser_process_id() const { return browser_pid_; }
    // The browser's own user-data (profile) folder, as the session reports it.
    const std::filesystem::path& browser_user_data_directory() const { return user_data_directory_; }
    long driver_process_id() const { return driver_ ? driver_->pid() : 0; }
    // Where the driver listens ("http://127.0.0.1:N") and the session's id: for a
    // second client of the same session (a test that plays the person).
    std::string driver_address() const { return http_ ? http_->base_url() : std::string(); }
    const std::string& session_id() const { return session_id_; }
    // Ends the browser and the driver at once, from another thread than the one
    // that uses the session (which then fails with DriverConnectionError); the
    // session's files go when it quits.
    void end_processes_now(Duration grace);
    // Commands sent to this session so far (for measurements).
    long command_count() const { return commands_.load(); }

private:
    RemoteWebDriver(const DriverLaunch& launch, std::filesystem::path work_directory);
    void create_session(const Json& capabilities, Duration limit);

    // One command of this session; `path` follows "/session/{id}".
    Json command(const std::string& method, const std::string& path, std::optional<Json> body = std::nullopt);
    // A POST whose body holds typed text: the body and the reply are wiped, and an
    // error keeps its code but not the driver's message, which may repeat the text.
    Json command_with_typed_text(const std::string& path, Json body);
    Json find(const std::string& scope, By by, const std::string& selector, bool all);
    // Inside a catch block: rethrows the failure of a command, as SessionLostError
    // when it shows that the session is lost, and remembers that it is.
    [[noreturn]] void judge_failure();
    bool has_window_left();
    // The transport limit of a command: long enough for a page load or a script.
    Duration command_limit() const;
    void end_processes_and_files();

    DriverLaunch launch_;
    std::filesystem::path work_directory_;  // the driver's log and TMPDIR; removed on quit
    FolderClaim work_claim_;                // marks the folder as in use until then
    std::unique_ptr<DriverProcess> driver_;
    std::unique_ptr<HttpJsonClient> http_;
    std::string session_id_;
    Json capabilities_ = Json::object();
    long browser_pid_ = 0;
    std::filesystem::path user_data_directory_;
    Duration page_load_limit_ = seconds(300);
    Duration script_limit_ = seconds(30);
    std::mutex quit_mutex_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> lost_{false};
    std::atomic<long> commands_{0};
};

// The W3C locator of a lookup: {"using", "value"}. An id becomes an exact CSS
// attribute match with the id quoted as a CSS string.
Json webdriver_locator(By by, const std::string& selector);

}  // namespace pelora
