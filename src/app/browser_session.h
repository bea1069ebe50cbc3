#pragma once
// A browser session as the window sees it: a job opens it, hands it over when it
// ends, and the window keeps it open until it quits it.
#include <memory>

namespace pelora {

class BrowserSession {
public:
    virtual ~BrowserSession() = default;
    // Closes the browser and ends the session. May throw; callers ignore failures.
    virtual void quit() = 0;
};

using BrowserSessionPtr = std::shared_ptr<BrowserSession>;

}  // namespace pelora
