#pragma once
// The browser sessions that the window's jobs left open for the user to look
// at. The newest is the kept session proper: "Κλείσιμο browser" closes it and
// the next job takes it over (its worker quits it before opening its own). A
// session that a later one replaces stays open until the user closes its
// window: it is held here without being quit, and ends with the program.
//
// GUI thread only. Every quit runs on a background worker, so a browser or
// driver that hangs never holds up the window.
#include <vector>

#include "app/browser_session.h"

namespace pelora {

class KeptBrowsers {
public:
    KeptBrowsers() = default;
    KeptBrowsers(const KeptBrowsers&) = delete;
    KeptBrowsers& operator=(const KeptBrowsers&) = delete;
    // Whatever is still held is quit (in the background).
    ~KeptBrowsers();

    // A job has ended with this session: it becomes the newest, and the one it
    // replaces is released without a quit. None (no browser was opened) changes nothing.
    void keep(BrowserSessionPtr session);
    // The newest, handed to a job that starts; none kept afterwards.
    BrowserSessionPtr take_newest();
    // Quits the newest.
    void close_newest();
    // The program is ending: every session held is quit.
    void close_all();

    const BrowserSessionPtr& newest() const { return newest_; }

private:
    BrowserSessionPtr newest_;
    std::vector<BrowserSessionPtr> released_;
};

}  // namespace pelora
