#pragma once
// Which browser practice mode starts on: one that can be driven on this
// computer, whatever the person chose for real work.
#include <functional>
#include <string>

namespace pelora::practice {

// Whether the driver program of that name ("chromedriver", "msedgedriver",
// "geckodriver") is there to start.
using DriverFinder = std::function<bool(const std::string& driver_name)>;
// The finder of the product: the driver on PATH.
bool driver_on_path(const std::string& driver_name);

// The first of "Chrome", "Microsoft Edge" and "Firefox" whose driver is found;
// "Chrome" when none is (the run then says which driver is missing).
std::string practice_browser(const DriverFinder& found = driver_on_path);

}  // namespace pelora::practice
