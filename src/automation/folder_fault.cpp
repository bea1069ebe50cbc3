/*
 * Picks the Greek sentence for a failed folder operation by sorting its error code into refused,
 * gone or other.
 */
#include "automation/folder_fault.h"

#include "app/errors.h"
#include "app/path_text.h"

namespace pelora {

std::string folder_fault_message(const std::filesystem::path& folder, const std::error_code& error) {
    const std::string name = path_to_utf8(folder);
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
        return "Δεν επιτρέπεται η εγγραφή στον φάκελο «" + name + "».";
    // A path that leads to something other than a directory counts as gone too.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::no_such_device ||
        error == std::errc::not_a_directory)
        return "Ο φάκελος «" + name + "» δεν είναι πλέον διαθέσιμος. Αν ήταν σε USB, συνδέστε το ξανά.";
    // Whatever matched neither group ends here, even a zero code.
    return "Δεν ήταν δυνατή η εγγραφή στον φάκελο «" + name + "».";
}

}  // namespace pelora
