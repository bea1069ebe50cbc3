#pragma once
// Fixed limits of the browser jobs and of the PDF files they take.
#include <cstdint>

namespace pelora {

inline constexpr int DEFAULT_TIMEOUT_SECONDS = 45;       // page element, state or transition
inline constexpr int MANUAL_LOGIN_TIMEOUT_SECONDS = 300; // sign-in steps when the user signs in by hand
inline constexpr int OTP_TIMEOUT_SECONDS = 900;          // time the user has to type the SMS code
inline constexpr int DOWNLOAD_TIMEOUT_SECONDS = 120;     // browser download of the certified PDF

inline constexpr int EPARAVOLO_TIMEOUT_SECONDS = 45;
inline constexpr int EPARAVOLO_MANUAL_TIMEOUT_SECONDS = 1200;
inline constexpr int EPARAVOLO_DOWNLOAD_TIMEOUT_SECONDS = 90;
inline constexpr double EPARAVOLO_OPTIONS_POLL_SECONDS = 0.25;
inline constexpr int EPARAVOLO_OPTIONS_STABLE_POLLS = 3;

// 5 MB in decimal, not 5 MiB: a file of exactly this size passes.
inline constexpr std::uintmax_t MAX_PDF_BYTES = 5000000;
// 3 MiB: the portal's limit for an uploaded attachment.
inline constexpr std::uintmax_t DRIVING_SCHOOL_MAX_PDF_BYTES = 3ull * 1024 * 1024;

}  // namespace pelora
