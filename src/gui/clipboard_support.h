#pragma once
// The editing menu and shortcuts of every text widget of the program, in the
// main window and in every dialog, also dialogs opened later: one event filter
// on the whole application.
//
// Widget kinds: line edits, multi-line text areas, drop-down lists, spin boxes
// and list boxes. Right-click shows the menu; Ctrl with C, V, X or A (either
// letter case, Shift allowed), Ctrl+Insert and Shift+Insert act directly.
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace pelora {

class ClipboardSupport : public QObject {
    Q_OBJECT
public:
    enum class Action { cut, copy, paste, select_all };

    // Installs itself on the application; removed again when destroyed.
    explicit ClipboardSupport(QWidget* window);
    ~ClipboardSupport() override;

    QMenu* _clipboard_menu() const { return menu_; }
    QWidget* _clipboard_target() const { return target_; }

    // Pops the menu up for `widget` at `global_position` (non-blocking).
    void _show_clipboard_menu(QWidget* widget, const QPoint& global_position);
    // Performs the action on the target, or on the focused widget before any target.
    void _clipboard_action(Action action);

    // "normal", "disabled" or "readonly".
    static QString _widget_state(const QWidget* widget);
    static bool _widget_has_selection(const QWidget* widget);
    // The supported widget that an event on `widget` belongs to, or nullptr.
    static QWidget* supported_widget(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMenu* menu_ = nullptr;
    QAction* cut_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* paste_ = nullptr;
    QAction* select_all_ = nullptr;
    QPointer<QWidget> target_;
    bool target_remembered_ = false;
};

}  // namespace pelora
