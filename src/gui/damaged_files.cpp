/*
 * Recovers from files whose content turns out damaged and words, in Greek, what became of them.
 * open_profile_store() asks before it moves anything and may end in an exception, while
 * set_aside_damaged_settings() moves without a question and turns a failed move into a log line.
 * protected_files_failure_text() starts from an exception already caught and picks the file from
 * its message. They share no state: results travel through return values, the caller's log and
 * exceptions.
 */
#include "gui/damaged_files.h"

#include <nlohmann/json.hpp>

#include "app/browser_preferences.h"
#include "app/errors.h"
#include "app/file_fault.h"
#include "app/file_io.h"
#include "app/paths.h"
#include "gui/dialog_service.h"
#include "gui/profile_error_text.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"
#include "gui/window_memory.h"
#include "profiles/credential_files.h"
#include "profiles/large_profile_database.h"
#include "profiles/store_faults.h"

namespace pelora {
namespace fs = std::filesystem;

namespace {

const QString DAMAGED_STORE_TITLE = QStringLiteral("Κατεστραμμένη βάση προφίλ");

QString quoted(const fs::path& path) { return QStringLiteral("«%1»").arg(qstring_from_path(path)); }

// With exceptions switched off, parse() gives a discarded value for malformed text, for which
// is_object() is false. Valid JSON of another kind, such as [1], is refused too.
bool is_json_object(const std::string& text) {
    return nlohmann::json::parse(text, nullptr, false).is_object();
}

}  // namespace

std::shared_ptr<const EncryptedProfileDatabase> open_profile_store(const fs::path& path,
                                                                   DialogService& dialogs, QStringList& log) {
    try {
        return std::make_shared<const EncryptedProfileDatabase>(path);
    } catch (const DamagedProfileDatabaseError& damaged) {
        // Logged before the question, so the entry stays even when the person declines. Only the
        // log gets the system code; the dialog shows the plain message.
        log << q(with_system_code(damaged.what(), system_code_text(damaged)));
        const bool move_aside = dialogs.ask_yes_no(
            nullptr, DAMAGED_STORE_TITLE,
            q(damaged.what()) +
                QStringLiteral(
                    "\n\nΝα φυλαχτεί το κατεστραμμένο αρχείο με άλλο όνομα, που έχει τη σημερινή "
                    "ημερομηνία (δεν διαγράφεται), και να ξεκινήσει μια κενή βάση; Σε αυτήν μπορείτε "
                    "να εισαγάγετε τα προφίλ από αντίγραφο ασφαλείας.\n\nΜε «Όχι» η εφαρμογή "
                    "κλείνει χωρίς να αλλάξει το αρχείο."));
        if (!move_aside) throw;
        fs::path kept;
        try {
            kept = set_aside_damaged_database(path);
        } catch (const std::exception& failure) {
            const auto fault = describe_file_fault(failure, path);
            dialogs.error(nullptr, DAMAGED_STORE_TITLE,
                          QStringLiteral("Το κατεστραμμένο αρχείο δεν μπόρεσε να μετακινηθεί και έμεινε όπως "
                                         "ήταν.") +
                              (fault ? QStringLiteral(" ") + q(fault->message) : QString()));
            // A bare throw here would pass on the failed move, the exception now being handled.
            // Naming the outer one gives the caller the original reason, as after a "no".
            throw damaged;
        }
        // An exception from this second opening leaves the function: a handler does not catch what
        // its own body throws.
        auto store = std::make_shared<const EncryptedProfileDatabase>(path);
        log << QStringLiteral(
                   "Η κατεστραμμένη βάση προφίλ φυλάχτηκε ως %1. Ξεκίνησε μια κενή βάση· μπορείτε να "
                   "εισαγάγετε τα προφίλ από αντίγραφο ασφαλείας.")
                   .arg(quoted(kept));
        return store;
    }
}

QStringList set_aside_damaged_settings() {
    QStringList log;
    const std::pair<fs::path, bool (*)(const std::string&)> files[] = {
        {BROWSER_PREFERENCES_PATH(),
         [](const std::string& text) { return is_browser_preferences_text(text); }},
        {window_memory_path(), is_json_object},
    };
    for (const auto& [file, readable] : files) {
        std::error_code error;
        if (!fs::is_regular_file(file, error)) continue;
        const auto text = read_file(file);
        if (!text || readable(*text)) continue;  // a file that cannot be read now is not known to be damaged
        try {
            // The move runs while the message is being built, so if it throws, this line is not
            // added and the handler adds its own. The two-argument arg() fills both places in one
            // pass, so a path that contains %2 stays intact.
            log << QStringLiteral(
                       "Το αρχείο ρυθμίσεων %1 ήταν κατεστραμμένο· φυλάχτηκε ως %2 και ισχύουν οι "
                       "αρχικές ρυθμίσεις.")
                       .arg(quoted(file), quoted(set_aside_damaged_file(file)));
        } catch (const std::exception& failure) {
            const auto fault = describe_file_fault(failure, file);
            log << QStringLiteral(
                       "Το αρχείο ρυθμίσεων %1 είναι κατεστραμμένο και δεν μπόρεσε να μετακινηθεί· "
                       "ισχύουν οι αρχικές ρυθμίσεις.")
                           .arg(quoted(file)) +
                       (fault ? QStringLiteral(" ") + q(fault->message) : QString());
        }
    }
    return log;
}

QString protected_files_failure_text(const std::exception& failure) {
    const QString text = q(profile_error_text(failure));
    if (dynamic_cast<const CredentialStoreError*>(&failure) == nullptr) return text;
    const std::string what = failure.what();
    std::error_code error;
    // The message decides first. With any other message the profiles file is named if it exists,
    // else the credentials file.
    const fs::path file = what == CREDENTIALS_DAMAGED ? CREDENTIALS_PATH()
                          : what == PROFILES_DAMAGED || fs::is_regular_file(TAXISNET_PROFILES_PATH(), error)
                              ? TAXISNET_PROFILES_PATH()
                              : CREDENTIALS_PATH();
    // Content that was unprotected but is no such file is damaged: kept aside.
    // One that cannot be unprotected may be another Windows user's: left where it is.
    if (what == CREDENTIALS_DAMAGED || what == PROFILES_DAMAGED) {
        // A failed move is swallowed on purpose: control falls through to the last return, which
        // says the file stayed as it was.
        try {
            return text + QStringLiteral(" Το αρχείο %1 φυλάχτηκε ως %2.")
                              .arg(quoted(file), quoted(set_aside_damaged_file(file)));
        } catch (const std::exception&) {
        }
    }
    return text + QStringLiteral(" Το αρχείο %1 έμεινε όπως ήταν.").arg(quoted(file));
}

}  // namespace pelora
