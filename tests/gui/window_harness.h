/*
 * Constructing WindowHarness builds a PeloraHelperApp whose job factory records each request and
 * returns a ScriptedJob holding the current script. When the job runs, it hands its request and
 * itself to that script, which can publish a browser session through open_browser for other
 * threads to read under the job's mutex. The service lambdas capture the harness, so a test sets
 * script and open_fails on it and reads requests and opened back from it.
 */
#pragma once
// A main window wired to scripted parts: scripted dialogs, a recorder in place
// of the system's folder opener, and certification jobs that run a script given
// by the test on the worker thread.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "automation/certification_job.h"
#include "gui/certification_controls.h"
#include "gui/pelora_helper_app.h"
#include "scripted_dialogs.h"

namespace pelora::test {

class FakeBrowserSession : public BrowserSession {
public:
    // With fail_on_quit set, quit counts the call before it throws, so a test can check both the
    // attempt and the failure.
    explicit FakeBrowserSession(bool fail_on_quit = false) : fail_on_quit_(fail_on_quit) {}
    void quit() override {
        ++quits;
        if (fail_on_quit_) throw std::runtime_error("the browser did not answer");
    }
    std::atomic<int> quits{0};

private:
    bool fail_on_quit_;
};

class ScriptedJob;
using JobScript = std::function<AutomationResult(const CertificationRequest&, ScriptedJob&)>;

class ScriptedJob : public CertificationJob {
public:
    ScriptedJob(CertificationRequest request, JobScript script)
        : request_(std::move(request)), script_(std::move(script)) {}
    AutomationResult run() override { return script_(request_, *this); }
    BrowserSessionPtr browser_session() const override {
        std::lock_guard lock(mutex_);
        return session_;
    }
    // The script "opens the browser".
    void open_browser(BrowserSessionPtr session) {
        std::lock_guard lock(mutex_);
        session_ = std::move(session);
    }

private:
    CertificationRequest request_;
    JobScript script_;
    mutable std::mutex mutex_;
    BrowserSessionPtr session_;
};

// What the window handed to a job, without the callbacks.
struct SeenRequest {
    std::filesystem::path pdf_path;
    std::string username;
    std::string password;
    bool fill_credentials = false;
    std::string browser_name;
};

struct WindowHarness {
    std::shared_ptr<ScriptedDialogs> dialogs = std::make_shared<ScriptedDialogs>();
    std::vector<std::filesystem::path> opened;
    bool open_fails = false;  // the desktop opens nothing
    std::vector<SeenRequest> requests;
    JobScript script = [](const CertificationRequest&, ScriptedJob&) -> AutomationResult {
        throw std::runtime_error("no script");
    };
    // Declared last so that it is destroyed first, while the vectors, flag and script its services
    // refer to still exist.
    std::unique_ptr<PeloraHelperApp> window;

    explicit WindowHarness(std::shared_ptr<const EncryptedProfileDatabase> profile_database = nullptr,
                           EParavoloJobFactory fee_jobs = {}) {
        WindowServices services;
        services.profile_database = std::move(profile_database);
        services.eparavolo_job_factory = std::move(fee_jobs);
        services.dialogs = dialogs;
        // This lambda and the job factory keep the harness pointer, so the harness must stay at
        // one address while the window lives.
        services.open_path = [this](const std::filesystem::path& path) {
            if (open_fails) throw std::runtime_error("no program for this file");
            opened.push_back(path);
        };
        services.job_factory = [this](CertificationRequest request) -> std::unique_ptr<CertificationJob> {
            // Recorded before the request is moved into the job below; the password is copied out
            // of its view into a string of its own.
            requests.push_back({request.pdf_path, request.username, std::string(request.password.view()),
                                request.fill_credentials, request.browser_name});
            // The script is copied into the job, so assigning a new one affects only jobs created
            // afterwards.
            return std::make_unique<ScriptedJob>(std::move(request), script);
        };
        window = std::make_unique<PeloraHelperApp>(std::move(services));
    }

    // Gives null when no child has both this object name and this type.
    template <class T>
    T* child(const char* name) const {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* pdf_field() const { return child<QLineEdit>("pdf_field"); }
    QPushButton* start_button() const { return child<QPushButton>("start_button"); }
    QPushButton* close_browser_button() const { return child<QPushButton>("close_browser_button"); }
    QComboBox* browser_combo() const { return child<QComboBox>("browser_combo"); }
};

}  // namespace pelora::test
