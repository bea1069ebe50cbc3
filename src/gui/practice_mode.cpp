/*
 * Builds a throwaway session around a local server: a fresh folder, the program's folders
 * redirected into it, a stored default profile that matches the server's sign-in, and a banner
 * placed above the window's content. Construction follows a fixed order, because the folder must
 * exist before the redirection, and the redirection must be active before the preference file and
 * the profile database are written. Teardown stops the server first and deletes the folder last.
 * The folder's path is also kept in a mutex-guarded global, so that a quick-exit handler can
 * delete it when no destructor runs.
 */
#include "gui/practice_mode.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>
#include <array>
#include <mutex>
#include <string_view>
#include <system_error>

#include "app/browser_preferences.h"
#include "app/file_io.h"
#include "app/path_text.h"
#include "app/paths.h"
#include "app/product_config.h"
#include "platform/drivers/browser_readiness.h"
#include "practice/practice_folder.h"
#include "practice/practice_pdf.h"
#include "practice/practice_server.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

// The folder of the running practice, for the program's end at once.
std::mutex active_folder_mutex;
fs::path active_folder;

// Deletes the recorded folder once: the path is emptied afterwards, so a later call from the
// destructor, the constructor's failure path or the quick-exit handler returns at once.
void remove_active_folder() {
    std::lock_guard lock(active_folder_mutex);
    if (active_folder.empty()) return;
    std::error_code ignored;
    // The error_code overload keeps a failed deletion from throwing. This runs in a destructor and
    // in an exit handler, where an escaping exception would end the process through
    // std::terminate.
    fs::remove_all(active_folder, ignored);
    active_folder.clear();
}

// The sign-in is copied from the server's account, the same values the banner prints, so the
// stored profile and the displayed text cannot drift apart.
CredentialProfile practice_profile(const practice::PracticeAccount& account) {
    CredentialProfile profile;
    profile.profile_id = new_profile_id();
    profile.label = "Προφίλ εξάσκησης";
    profile.username = account.username;
    profile.password = account.password;
    profile.owner.first_name = "Μαρία";
    profile.owner.last_name = "Κωνσταντίνου";
    profile.owner.father_name = "Ιωάννης Κωνσταντίνου";
    profile.owner.mother_name = "Ελένη Κωνσταντίνου";
    profile.owner.birth_date = "15/03/1985";
    profile.owner.birth_place = "Λάρισα";
    profile.owner.id_number = "ΑΚ123456";
    profile.owner.tax_id = "111222333";
    profile.owner.city = "Λάρισα";
    profile.owner.street = "Παπαναστασίου";
    profile.owner.street_number = "12";
    profile.owner.postal_code = "41222";
    profile.owner.phone = "2410123456";
    return profile;
}

QString candidate_list() {
    QStringList names;
    for (const practice::PracticeCandidate& candidate : practice::practice_candidates()) {
        names << QStringLiteral("%1 %2 (Α.Φ.Μ. %3)")
                     .arg(QString::fromStdString(candidate.surname),
                          QString::fromStdString(candidate.first_name),
                          QString::fromStdString(candidate.tax_id));
    }
    return names.join(QStringLiteral(", "));
}

}  // namespace

// The count must be exactly two: the switch alone matches, while the switch followed by another
// word gives argc 3 and does not. The null test comes first because building a string_view from a
// null pointer is undefined.
bool practice_requested(int argc, const char* const* argv) {
    return argc == 2 && argv[1] != nullptr && std::string_view(argv[1]) == PRACTICE_FLAG;
}

QString practice_window_title() {
    return QString::fromStdString(window_title()) +
           QStringLiteral(" — ΕΞΑΣΚΗΣΗ: τίποτα δεν φεύγει από τον υπολογιστή");
}

PracticeMode::PracticeMode() {
    const fs::path temporary = temporary_directory();
    // Old folders go before the new one is made, so this sweep cannot meet the folder of the
    // session being started.
    practice::remove_stale_practice_folders(temporary);
    folder_ = practice::create_practice_folder(temporary);
    {
        std::lock_guard lock(active_folder_mutex);
        active_folder = folder_;
    }
    // A static local is initialised once per process, so a second PracticeMode does not register
    // the handler again. The handler reads the global path when it runs, and so removes whichever
    // folder is recorded at that moment.
    static const bool registered = [] { return std::at_quick_exit(remove_active_folder) == 0; }();
    (void)registered;
    // A constructor that throws gets no destructor call, so the catch block has to undo the work
    // itself before it passes the error on.
    try {
        // Changing this local set does not redirect anything yet. DRIVER_CACHE_DIRECTORY() below
        // must be read in this state, before folders_ is emplaced, to give the person's own cache.
        ProgramFolders folders = ProgramFolders::inside(folder_);
        // Browser drivers are the makers' programs, not service data: practice runs
        // use (and fill) the person's own driver cache rather than fetch them anew.
        folders.drivers = DRIVER_CACHE_DIRECTORY();
        for (const fs::path& folder : {folders.home, folders.data, folders.configuration, folders.temporary})
            fs::create_directories(folder);
        // From here on the program's paths resolve inside the practice folder. Moving the
        // preference or database writes above this line would send them to the user's own files.
        folders_.emplace(folders);
        // Chromium first: with its background traffic off it sends nothing at all.
        static constexpr std::array<const char*, 3> PRACTICE_BROWSER_ORDER = {"Chrome", "Microsoft Edge",
                                                                              "Firefox"};
        browser_ = first_usable_browser(browser_readiness, PRACTICE_BROWSER_ORDER);
        // Into the practice preference file: the window's list starts on it.
        save_default_browser(browser_);
        // The server precedes the profile because the profile's username and password are read
        // from its account.
        server_ = std::make_unique<practice::PracticeServer>();
        const EncryptedProfileDatabase database(PROFILE_DATABASE_PATH());
        const CredentialProfile profile = practice_profile(server_->account());
        database.upsert(profile);
        database.set_default_profile_id(profile.profile_id);
        write_sample_document();
    } catch (...) {
        // The database object is local to the try block and is already destroyed here. What
        // remains goes in the destructor's order, with the folder last.
        server_.reset();
        folders_.reset();
        remove_active_folder();
        throw;
    }
}

PracticeMode::~PracticeMode() {
    // The explicit resets matter: left to themselves the members would be destroyed only after
    // this body, when the folder had already been deleted beneath a running server.
    server_.reset();
    folders_.reset();
    remove_active_folder();
}

void PracticeMode::write_sample_document() {
    // Practice goes on without it: the person can still choose a PDF of their own.
    try {
        const fs::path path = folder_ / path_from_utf8(SAMPLE_DOCUMENT_NAME);
        write_new_file(path, practice::sample_attendance_certificate(practice::sample_candidate()));
        // Set only after the write has returned, so a path held here names a file that was
        // written.
        sample_document_ = path;
    } catch (const std::exception&) {
        sample_document_.reset();
    }
}

WindowServices PracticeMode::window_services() const {
    WindowServices services;
    BrowserLaunchSettings browser;
    browser.without_background_networking = true;  // "nothing leaves the computer" holds for the browser too
    // The endpoints come from the running server, so this can be called only while server_ is set,
    // which holds from the end of construction to the destructor.
    services.run_settings = CertificationRunSettings{server_->endpoints(), Timeouts{}, browser};
    return services;
}

void PracticeMode::show_in(PeloraHelperApp& window) {
    window.setWindowTitle(practice_window_title());

    auto* banner = new QFrame();
    banner->setObjectName(QStringLiteral("practice_banner"));
    banner->setStyleSheet(
        QStringLiteral("#practice_banner { background: #b45309; }"
                       "#practice_banner QLabel, #practice_banner QCheckBox { color: white; }"));
    auto* layout = new QVBoxLayout(banner);
    layout->setContentsMargins(18, 8, 18, 8);
    layout->setSpacing(4);
    auto* headline = new QLabel(QStringLiteral("ΛΕΙΤΟΥΡΓΙΑ ΕΞΑΣΚΗΣΗΣ — τίποτα δεν φεύγει από τον υπολογιστή. "
                                               "Οι υπηρεσίες είναι τοπικό αντίγραφο και ό,τι γίνει εδώ "
                                               "διαγράφεται όταν κλείσει το πρόγραμμα."),
                                banner);
    headline->setObjectName(QStringLiteral("practice_headline"));
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    headline->setWordWrap(true);
    const practice::PracticeAccount& account = server_->account();
    // One arg call with five strings fills the markers in a single pass, so a percent sign inside
    // a password or name is not taken for a further marker.
    auto* details = new QLabel(
        QStringLiteral("Κωδικοί TAXISnet εξάσκησης: χρήστης «%1», κωδικός «%2» "
                       "(ήδη στο «Προφίλ εξάσκησης»). Κωδικός SMS: %3. "
                       "Μαθητές της πύλης: %4. Browser της εξάσκησης: %5.")
            .arg(QString::fromStdString(account.username), QString::fromStdString(account.password),
                 QString::fromStdString(account.sms_code), candidate_list(),
                 QString::fromStdString(browser_)),
        banner);
    details->setObjectName(QStringLiteral("practice_details"));
    details->setWordWrap(true);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* autofill = new QCheckBox(QStringLiteral("Ο κωδικός SMS και το κείμενο εικόνας (captcha) να "
                                                  "συμπληρώνονται μόνα τους μετά από λίγα δευτερόλεπτα"),
                                   banner);
    autofill->setObjectName(QStringLiteral("practice_autofill_check"));
    practice::PracticeServer* server = server_.get();
    // The lambda holds a plain pointer, so the server must outlive every click on the switch. With
    // the banner as context object, Qt drops the connection when the banner is deleted.
    QObject::connect(autofill, &QCheckBox::toggled, banner, [server](bool on) { server->set_autofill(on); });
    layout->addWidget(headline);
    layout->addWidget(details);
    layout->addWidget(autofill);

    // The banner stays above the scrolling content, so it is always in view.
    QWidget* content = window.takeCentralWidget();
    auto* frame = new QWidget(&window);
    frame->setObjectName(QStringLiteral("practice_frame"));
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(banner);
    // The old content was taken out first because setCentralWidget deletes the widget it replaces.
    // Adding it here gives it a new parent, and stretch 1 hands it the spare height while the
    // banner keeps its own.
    if (content != nullptr) column->addWidget(content, 1);
    window.setCentralWidget(frame);
    window._append_log(QStringLiteral("Λειτουργία εξάσκησης: οι υπηρεσίες είναι τοπικό αντίγραφο στο %1.")
                           .arg(QString::fromStdString(server_->url("/"))));
    if (sample_document_) {
        window.set_chosen_pdf(QString::fromStdString(path_to_utf8(*sample_document_)));
        window._append_log(QStringLiteral("Το πεδίο PDF έχει ήδη ένα δείγμα βεβαίωσης παρακολούθησης της "
                                          "μαθήτριας %1 %2 για να δοκιμάσετε τη βεβαίωση και τη μεταφόρτωση.")
                               .arg(QString::fromStdString(practice::sample_candidate().surname),
                                    QString::fromStdString(practice::sample_candidate().first_name)));
    }
}

}  // namespace pelora
