#pragma once
// The current local date and time, as the documents print and name them and
// as the names of files set aside carry them.
#include <chrono>
#include <ctime>

namespace pelora {

inline std::tm current_local_tm() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    return local;
}

inline std::chrono::local_seconds current_local_time() {
    const std::tm local = current_local_tm();
    const std::chrono::year_month_day date{std::chrono::year{local.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(local.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(local.tm_mday)}};
    return std::chrono::local_days{date} + std::chrono::hours{local.tm_hour} +
           std::chrono::minutes{local.tm_min} + std::chrono::seconds{local.tm_sec};
}

inline std::chrono::year_month_day current_local_date() {
    return std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(current_local_time())};
}

}  // namespace pelora
