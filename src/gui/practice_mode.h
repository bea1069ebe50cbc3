#pragma once
// Practice mode (`pelora --practice`): the window runs against the program's
// own local copy of the services, in a data folder of its own under the
// system's temporary folder, so that nothing reaches a real service, the real
// profile database or the real download folder.
//
// While a PracticeMode lives, every folder of the program (data, configuration,
// downloads, temporary files, the dialogs' start) lies in its practice folder:
// a set of folders put in place of the user's (ScopedProgramFolders), while the
// environment stays as it is, so the programs that open folders and PDFs start
// as usual. The user's own folders, their preference file included, are never
// opened. The folder is removed when practice mode ends, also when the program
// ends at once (std::quick_exit) during a run, and at the next start when the
// program was killed.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/program_folders.h"
#include "gui/pelora_helper_app.h"

namespace pelora {

namespace practice {
class PracticeServer;
}

// The file name of the sample attendance certificate in the practice folder.
inline constexpr const char* SAMPLE_DOCUMENT_NAME = "Δείγμα βεβαίωσης παρακολούθησης.pdf";

// The one command-line switch of the program.
inline constexpr const char* PRACTICE_FLAG = "--practice";
// Whether the program was started with exactly that switch.
bool practice_requested(int argc, const char* const* argv);

class PracticeMode {
public:
    // Makes the folder, points the environment at it, starts the local services
    // and stores the practice profile as the default one.
    PracticeMode();
    ~PracticeMode();
    PracticeMode(const PracticeMode&) = delete;
    PracticeMode& operator=(const PracticeMode&) = delete;

    // The window's services for practice: every job on the local services with
    // the product's limits and a visible browser.
    WindowServices window_services() const;
    // The title and the banner that say so, the practice sign-in, and the
    // switch that has the SMS code and the captcha typed by themselves.
    void show_in(PeloraHelperApp& window);

    practice::PracticeServer& server() { return *server_; }
    const std::filesystem::path& folder() const { return folder_; }
    // The sample attendance certificate in the practice folder, put in the PDF
    // field by show_in; nothing when it could not be written.
    const std::optional<std::filesystem::path>& sample_document() const { return sample_document_; }
    // The browser practice starts on (the window's browser list shows it first).
    const std::string& browser() const { return browser_; }

private:
    void write_sample_document();

    std::filesystem::path folder_;
    std::optional<ScopedProgramFolders> folders_;
    std::string browser_;
    std::optional<std::filesystem::path> sample_document_;
    std::unique_ptr<practice::PracticeServer> server_;
};

// "<title> — ΕΞΑΣΚΗΣΗ: τίποτα δεν φεύγει από τον υπολογιστή"
QString practice_window_title();

}  // namespace pelora
