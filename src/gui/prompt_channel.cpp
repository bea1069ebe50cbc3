/*
 * Turns a worker's question into a blocking call: the callback puts the request on the event queue
 * and sleeps until the request is completed elsewhere. Two cases skip the wait and complete the
 * request with an empty answer: a call on the GUI thread, which is also reported to the installed
 * handler, and a window already closed. The handler is process-wide state behind its own mutex.
 */
#include "gui/prompt_channel.h"

#include <QCoreApplication>
#include <QThread>
#include <mutex>
#include <utility>

namespace pelora {

namespace {

std::mutex& handler_mutex() {
    static std::mutex mutex;
    return mutex;
}

GuiThreadQuestionHandler& installed_handler() {
    static GuiThreadQuestionHandler handler;
    return handler;
}

void default_handler(const UiPrompt& request) {
#ifdef NDEBUG
    qWarning("a question (%s) was asked on the GUI thread; answered with nothing", request.title.c_str());
#else
    qFatal("a question (%s) was asked on the GUI thread, which would wait for itself", request.title.c_str());
#endif
}

// Without an application object there is no GUI thread to block, so the answer is false.
bool on_gui_thread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// The handler is copied under the lock and called after its release, so it may itself install
// another handler without deadlocking on the mutex.
void report_gui_thread_question(const UiPrompt& request) {
    GuiThreadQuestionHandler handler;
    {
        std::lock_guard lock(handler_mutex());
        handler = installed_handler();
    }
    if (handler)
        handler(request);
    else
        default_handler(request);
}

}  // namespace

GuiThreadQuestionHandler set_gui_thread_question_handler(GuiThreadQuestionHandler handler) {
    std::lock_guard lock(handler_mutex());
    return std::exchange(installed_handler(), std::move(handler));
}

PromptCallback make_prompt_callback(std::shared_ptr<CertificationEventQueue> events,
                                    std::shared_ptr<JobDelivery> delivery) {
    return [events = std::move(events),
            delivery = std::move(delivery)](const std::shared_ptr<UiPrompt>& request) -> PromptResponse {
        if (!request) return std::monostate{};
        if (on_gui_thread()) {
            report_gui_thread_question(*request);
            request->complete(std::monostate{});
            return request->response();
        }
        {
            // Under the lock with which the window closes, so a question is either
            // queued before the close (and answered by it) or sees the close.
            std::lock_guard lock(delivery->mutex);
            if (delivery->window_closed) {
                request->complete(std::monostate{});
                return request->response();
            }
            events->put({"prompt", request});
        }
        // Waits after the lock is released; holding it here would block the closing window, which
        // takes the same mutex.
        return request->wait();
    };
}

}  // namespace pelora
