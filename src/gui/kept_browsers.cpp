#include "gui/kept_browsers.h"

#include <utility>

#include "gui/background_worker.h"

namespace pelora {

KeptBrowsers::~KeptBrowsers() { close_all(); }

void KeptBrowsers::keep(BrowserSessionPtr session) {
    if (!session || session == newest_) return;
    // Dropping the last reference would quit it: a replaced browser stays open.
    if (newest_) released_.push_back(std::move(newest_));
    newest_ = std::move(session);
}

BrowserSessionPtr KeptBrowsers::take_newest() { return std::exchange(newest_, nullptr); }

void KeptBrowsers::close_newest() { quit_in_background(take_newest()); }

void KeptBrowsers::close_all() {
    close_newest();
    for (BrowserSessionPtr& session : released_) quit_in_background(std::move(session));
    released_.clear();
}

}  // namespace pelora
