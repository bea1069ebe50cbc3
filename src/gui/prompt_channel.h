#pragma once
// The question channel from the workers to the window: a worker posts its
// question on the window's event queue and waits until the GUI thread has
// answered it. Once the window is gone (closed or destroyed), nobody will
// answer: every later question is answered with nothing at once.
#include <functional>
#include <memory>

#include "app/ui_prompt.h"
#include "app/worker_callbacks.h"
#include "gui/certification_events.h"
#include "gui/job_worker.h"

namespace pelora {

// The callback handed to every worker. It holds the queue and the delivery
// state itself, so it stays usable after the window is gone.
PromptCallback make_prompt_callback(std::shared_ptr<CertificationEventQueue> events,
                                    std::shared_ptr<JobDelivery> delivery);

// A question asked on the GUI thread would wait for the thread that must answer
// it: a programming error. The handler is told of it, and the question is then
// answered with nothing instead of hanging the program. The default handler
// stops a debug build (qFatal) and writes a warning in a release build.
using GuiThreadQuestionHandler = std::function<void(const UiPrompt&)>;
// Installs `handler` (empty: the default) and returns the one it replaces.
GuiThreadQuestionHandler set_gui_thread_question_handler(GuiThreadQuestionHandler handler);

}  // namespace pelora
