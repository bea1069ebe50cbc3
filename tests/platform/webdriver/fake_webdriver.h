#pragma once
// Sessions on the stand-in driver (fake_webdriver.cpp), with the faults a test chooses.
#include <memory>

#include "platform/webdriver/remote_webdriver.h"

namespace pelora::test {

inline std::filesystem::path fake_webdriver_executable() { return PELORA_FAKE_WEBDRIVER; }

// `faults` as listed in fake_webdriver.cpp, such as {"hang": "/execute/sync"}.
inline std::shared_ptr<RemoteWebDriver> start_fake_session(const Json& faults = Json::object()) {
    const DriverLaunch launch{"chromedriver", fake_webdriver_executable(), "goog", seconds(20)};
    return RemoteWebDriver::start(launch, Json{{"fake:faults", faults}});
}

}  // namespace pelora::test
