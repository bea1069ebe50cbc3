/*
 * Turns an outside stop request into a normal end of the event loop. The system calls the handler
 * at an arbitrary moment, so it only passes the request on: through a pipe and a socket notifier
 * on POSIX, through a queued call on Windows. The GUI thread then sets the flag, closes the
 * windows and exits the loop, in that order, since a closing window may ask shutdown_requested().
 */
#include "gui/shutdown_signals.h"

#include <atomic>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace pelora {
namespace {

std::atomic<bool> shutdown_flag{false};

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
    // FALSE hands other console events to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    // Runs on a thread of its own: the end is queued for the window's thread.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            application,
            [] {
                shutdown_flag = true;
                QApplication::closeAllWindows();
                QCoreApplication::exit(128 + SIGINT);
            },
            Qt::QueuedConnection);
    }
    return TRUE;
}

#else

// The handler only writes the signal's number to this pipe (all it may do);
// the event loop reads it.
int signal_pipe[2] = {-1, -1};
constexpr int HANDLED_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void on_signal(int signal_number) {
    // The interrupted code may be about to read errno, which write() can change.
    const int saved_errno = errno;
    // A second signal of this kind ends the program without waiting.
    std::signal(signal_number, SIG_DFL);
    const unsigned char byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const auto written = write(signal_pipe[1], &byte, 1);
    errno = saved_errno;
}

#endif

}  // namespace

ShutdownSignals::ShutdownSignals(QObject* parent) : QObject(parent) {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    if (signal_pipe[0] != -1) throw std::logic_error("shutdown signals are already handled");
    if (pipe(signal_pipe) != 0) throw std::runtime_error("no pipe for the shutdown signals");
    for (const int end : signal_pipe) {
        // Child programs started with exec do not inherit the pipe, and a full pipe cannot block
        // the signal handler.
        fcntl(end, F_SETFD, FD_CLOEXEC);
        fcntl(end, F_SETFL, O_NONBLOCK);
    }
    notifier_ = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        if (read(signal_pipe[0], &byte, 1) == 1) shut_down(byte);
    });
    // Installed last, so the handler finds an open pipe.
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal_number : HANDLED_SIGNALS) sigaction(signal_number, &action, nullptr);
#endif
}

ShutdownSignals::~ShutdownSignals() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, FALSE);
#else
    // The reverse order of setup: signals first, then the notifier, then the descriptors it
    // watches. Resetting them to -1 lets a later object be constructed.
    for (const int signal_number : HANDLED_SIGNALS) std::signal(signal_number, SIG_DFL);
    delete notifier_;
    for (int& end : signal_pipe) {
        close(end);
        end = -1;
    }
#endif
}

bool shutdown_requested() { return shutdown_flag.load(); }

void ShutdownSignals::shut_down(int signal_number) {
    shutdown_flag = true;
    QApplication::closeAllWindows();
    // SIGTERM (15) ends the loop with 143, SIGINT (2) with 130.
    QCoreApplication::exit(128 + signal_number);
}

}  // namespace pelora
