/*
 * Answers a worker's prompt by bringing the window forward, opening the dialog that fits the
 * prompt's kind and completing the request with the result. _handle_prompt does the window work
 * around ask, which picks the dialog; _ask_choice sends one particular set of options to the
 * completion callback instead. An empty answer (std::monostate) stands for no choice, no text, an
 * unknown kind or an exception. It handles widgets, so it belongs on the GUI thread.
 */
#include "gui/worker_questions.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <set>

#include "app/path_text.h"
#include "app/paths.h"
#include "gui/dialog_service.h"
#include "gui/qt_paths.h"
#include "gui/qt_text.h"

namespace pelora {

WorkerQuestions::WorkerQuestions(QWidget& window, DialogService& dialogs, CompletionQuestion completion)
    : window_(window), dialogs_(dialogs), completion_(std::move(completion)) {}

// Once a native window exists, set_stays_on_top changes only that one and the widget's own flags
// can lag behind, so the native window is asked first.
bool WorkerQuestions::stays_on_top() const {
    return window_.windowHandle() != nullptr
               ? window_.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint)
               : window_.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void WorkerQuestions::set_stays_on_top(bool on_top) {
    if (window_.windowHandle() != nullptr) {
        // Changed on the native window itself, which neither hides nor un-maximises it.
        window_.windowHandle()->setFlag(Qt::WindowStaysOnTopHint, on_top);
    } else {
        // QWidget::setWindowFlag hides a widget that is showing, so it is used only while there is
        // no native window.
        window_.setWindowFlag(Qt::WindowStaysOnTopHint, on_top);
    }
}

void WorkerQuestions::_handle_prompt(const std::shared_ptr<UiPrompt>& request) {
    // Read before the flag is changed, so that a window already on top stays so afterwards.
    const bool was_on_top = stays_on_top();
    PromptResponse answer;
    try {
        // In front of the browser that the job drives.
        if (window_.isMinimized()) window_.setWindowState(window_.windowState() & ~Qt::WindowMinimized);
        set_stays_on_top(true);
        window_.raise();
        window_.activateWindow();
        // Lets pending window events run before the dialog opens; clicks and key presses stay
        // queued.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        answer = ask(*request);
    } catch (...) {
        answer = std::monostate{};
    }
    // Has its own try so that a failure here cannot skip complete(), for which the worker waits.
    try {
        set_stays_on_top(was_on_top);
    } catch (...) {
    }
    request->complete(std::move(answer));
}

PromptResponse WorkerQuestions::ask(const UiPrompt& request) {
    const QString title = q(request.title);
    const QString message = q(request.message);
    if (request.kind == "yes_no") return dialogs_.ask_yes_no(&window_, title, message);
    if (request.kind == "choice") {
        if (auto value = _ask_choice(request)) return *value;
        return std::monostate{};
    }
    if (request.kind == "text") {
        if (auto text = dialogs_.ask_text(&window_, title, message, q(request.initial), false))
            return text->toStdString();
        return std::monostate{};
    }
    if (request.kind == "file") {
        dialogs_.information(&window_, title, message);
        // A worker may name the folder where its file is to be found; else the download folder.
        const QString start = request.initial.empty() ? qstring_from_path(DOWNLOAD_DIRECTORY())
                                                      : qstring_from_path(path_from_utf8(request.initial));
        const QString path =
            dialogs_.open_file(&window_, title, start,
                               {QStringLiteral("Αρχεία PDF (*.pdf)"), QStringLiteral("Όλα τα αρχεία (*)")});
        // An empty path is still returned as a string, unlike the kinds above, which turn a
        // missing answer into monostate.
        return path.toStdString();
    }
    return std::monostate{};
}

std::optional<std::string> WorkerQuestions::_ask_choice(const UiPrompt& request) {
    std::set<std::string> values;
    for (const auto& option : request.options) values.insert(option.value);
    // Comparing sets ignores order and repeats: pay_card before print_agency matches, a third
    // value does not.
    if (values == std::set<std::string>{"print_agency", "pay_card"}) return completion_(request);
    return dialogs_.ask_choice(&window_, q(request.title), q(request.message), request.options);
}

}  // namespace pelora
