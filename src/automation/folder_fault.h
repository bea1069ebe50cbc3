#pragma once
// The words for a folder that a browser job cannot create or write in (the
// download folder, the e-fee folder), before any browser has opened.
#include <filesystem>
#include <string>
#include <system_error>

namespace pelora {

// "Δεν επιτρέπεται η εγγραφή στον φάκελο «…»." when the folder refuses the
// user, "Ο φάκελος «…» δεν είναι πλέον διαθέσιμος. …" when it (or its drive)
// is gone, and a plain "could not write" otherwise.
std::string folder_fault_message(const std::filesystem::path& folder, const std::error_code& error);

}  // namespace pelora
