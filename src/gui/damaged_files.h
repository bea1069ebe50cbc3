#pragma once
// The window's start with damaged files: a profile store that cannot be read
// is named to the person, who may move it aside under a dated name and start
// with an empty store (into which a backup can be imported); a damaged
// settings or window-state file is set aside and named in the log. Nothing
// damaged is ever deleted or silently replaced.
#include <QString>
#include <QStringList>
#include <exception>
#include <filesystem>
#include <memory>

class QWidget;

namespace pelora {

class DialogService;
class EncryptedProfileDatabase;

// The store at `path`. A damaged one is named in a question; with the
// person's consent it is set aside and an empty store opened in its place,
// which `log` tells. Declined (or not movable), the failure passes on, the
// file untouched. Other failures pass on as they are.
std::shared_ptr<const EncryptedProfileDatabase> open_profile_store(const std::filesystem::path& path,
                                                                   DialogService& dialogs, QStringList& log);

// The browser preference and window-state files of the data folder that are
// there but cannot be read, each set aside under a dated name; a log line for each.
QStringList set_aside_damaged_settings();

// The text of a failure to copy the older protected files into the store,
// naming the file it came from. A file whose content is damaged is set aside
// under a dated name; one that cannot be unprotected (perhaps another Windows
// user's) is left as it is.
QString protected_files_failure_text(const std::exception& failure);

}  // namespace pelora
