#pragma once
// An orderly end when the program is asked to stop from outside: SIGINT
// (Ctrl+C), SIGTERM (kill, a shutdown) and SIGHUP (the terminal that started it
// was closed); on Windows the console's Ctrl+C, Ctrl+Break and close. Every
// window is closed as by the person (the browser is quit, a run is abandoned)
// and the event loop ends, so main() unwinds and what it made is cleaned up.
// A second signal of the same kind ends the program at once.
#include <QObject>

class QSocketNotifier;

namespace pelora {

// Whether the program was asked to stop from outside: the window then closes
// without asking about a job under way (nobody may be there to answer).
bool shutdown_requested();

class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; only one object may live at a time. Needs the
    // QApplication. The event loop ends with 128 + the signal's number.
    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void shut_down(int signal_number);

    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pelora
