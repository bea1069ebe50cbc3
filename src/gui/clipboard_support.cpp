/*
 * Gives the text widgets and list boxes of the application one editing menu and one set of
 * shortcuts through a single event filter. The filter maps the widget that received a right click
 * or key press to the supported widget it belongs to and remembers that as the target. A shortcut
 * then acts at once, while the menu acts later, when an entry is chosen; both go through
 * _clipboard_action. That method repeats the checks behind the menu's greyed entries, because
 * shortcuts never pass through the menu.
 */
#include "gui/clipboard_support.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <algorithm>
#include <optional>

namespace pelora {
namespace {

// Gives nullptr for a drop-down that is not editable, as such a combo box has no line edit. A spin
// box does not expose its line edit publicly, so it is looked up among the children.
QLineEdit* line_edit_of(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->lineEdit();
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) return spin->findChild<QLineEdit*>();
    return nullptr;
}

// A password field: its text may be neither copied nor cut (Qt's own cut
// there would delete the text without copying it).
bool is_masked(QWidget* widget) {
    // Any echo mode but Normal counts, so fields that show nothing at all, or show the text only
    // while it is edited, are masked too.
    const QLineEdit* edit = line_edit_of(widget);
    return edit != nullptr && edit->echoMode() != QLineEdit::Normal;
}

bool is_text_area(const QWidget* widget) {
    return qobject_cast<const QTextEdit*>(widget) != nullptr || qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

// An empty result leaves the key press to the widget itself. Ctrl is tested before Shift, so
// Insert with both held copies.
std::optional<ClipboardSupport::Action> shortcut_action(const QKeyEvent* event) {
    const auto modifiers = event->modifiers();
    if (event->key() == Qt::Key_Insert) {
        if (modifiers & Qt::ControlModifier) return ClipboardSupport::Action::copy;
        if (modifiers & Qt::ShiftModifier) return ClipboardSupport::Action::paste;
        return std::nullopt;
    }
    // Ctrl together with Alt is left alone because Windows reports AltGr that way, and AltGr types
    // characters on many keyboard layouts.
    if (!(modifiers & Qt::ControlModifier) || (modifiers & (Qt::AltModifier | Qt::MetaModifier))) return std::nullopt;
    // Key codes are the same for small and capital letters (Caps Lock, Shift).
    switch (event->key()) {
        case Qt::Key_C: return ClipboardSupport::Action::copy;
        case Qt::Key_V: return ClipboardSupport::Action::paste;
        case Qt::Key_X: return ClipboardSupport::Action::cut;
        case Qt::Key_A: return ClipboardSupport::Action::select_all;
        default: return std::nullopt;
    }
}

void copy_selected_lines(QListView* list) {
    if (list->selectionModel() == nullptr) return;
    QModelIndexList selected = list->selectionModel()->selectedIndexes();
    // Leaves the clipboard as it was rather than replacing its content with an empty text.
    if (selected.isEmpty()) return;
    // The selection model promises no order. If row 4 was selected before row 1, the sort still
    // puts the line of row 1 first.
    std::sort(selected.begin(), selected.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList lines;
    for (const QModelIndex& index : selected) lines << index.data(Qt::DisplayRole).toString();
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

// Everything but the implicit final line break, with the cursor at the start.
template <class TextArea>
void select_whole_document(TextArea* area) {
    // The anchor goes to the end and the cursor back to the start, so ensureCursorVisible shows
    // the top of the text instead of jumping to its end.
    QTextCursor cursor(area->document());
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::Start, QTextCursor::KeepAnchor);
    area->setTextCursor(cursor);
    area->ensureCursorVisible();
}

// Checks neither state nor masking: selecting changes no text. The last branch serves line edits,
// editable drop-downs and spin boxes; a drop-down without a line edit is left untouched.
void select_all_text(QWidget* widget) {
    if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        select_whole_document(text);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        select_whole_document(plain);
    } else if (auto* list = qobject_cast<QListView*>(widget)) {
        list->selectAll();
    } else if (QLineEdit* edit = line_edit_of(widget)) {
        edit->selectAll();  // leaves the cursor at the end
    }
}

// The widget's own cut, copy or paste.
template <class Editor>
void edit_with(Editor* editor, ClipboardSupport::Action action) {
    // A template because QLineEdit, QTextEdit and QPlainTextEdit share no base class that declares
    // these three methods. Selecting everything is dealt with before this is called.
    if (action == ClipboardSupport::Action::cut) editor->cut();
    else if (action == ClipboardSupport::Action::copy) editor->copy();
    else if (action == ClipboardSupport::Action::paste) editor->paste();
}

}  // namespace

ClipboardSupport::ClipboardSupport(QWidget* window) : QObject(window) {
    menu_ = new QMenu(window);
    menu_->setObjectName(QStringLiteral("clipboard_menu"));
    menu_->setTearOffEnabled(false);
    // The entries carry no widget of their own. They act on the target that _show_clipboard_menu
    // stored before popping the menu up.
    cut_ = menu_->addAction(QStringLiteral("Αποκοπή"), this, [this] { _clipboard_action(Action::cut); });
    copy_ = menu_->addAction(QStringLiteral("Αντιγραφή"), this, [this] { _clipboard_action(Action::copy); });
    paste_ = menu_->addAction(QStringLiteral("Επικόλληση"), this, [this] { _clipboard_action(Action::paste); });
    menu_->addSeparator();
    select_all_ = menu_->addAction(QStringLiteral("Επιλογή όλων"), this, [this] { _clipboard_action(Action::select_all); });
    qApp->installEventFilter(this);
}

ClipboardSupport::~ClipboardSupport() {
    // qApp is null when the application object was destroyed before the window.
    if (qApp != nullptr) qApp->removeEventFilter(this);
}

QWidget* ClipboardSupport::supported_widget(QWidget* widget) {
    if (widget == nullptr) return nullptr;
    // The inner parts of composite widgets belong to the widget they make up.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget->parentWidget()); area && area->viewport() == widget) {
        // Mouse events over a text area or list arrive at its viewport, a plain widget that would
        // not be recognised below.
        widget = area;
    }
    if (qobject_cast<QLineEdit*>(widget) &&
        (qobject_cast<QComboBox*>(widget->parentWidget()) || qobject_cast<QAbstractSpinBox*>(widget->parentWidget()))) {
        // A right click in the text of an editable drop-down thus yields the drop-down, whose
        // state and line edit the other methods look up from there.
        widget = widget->parentWidget();
    }
    // The pop-up list of a drop-down is part of the drop-down, not a list box.
    if (widget->window() != nullptr && widget->window()->inherits("QComboBoxPrivateContainer")) return nullptr;
    if (qobject_cast<QLineEdit*>(widget) || is_text_area(widget) || qobject_cast<QComboBox*>(widget) ||
        qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QListView*>(widget)) {
        return widget;
    }
    return nullptr;
}

QString ClipboardSupport::_widget_state(const QWidget* widget) {
    // Tested first, so a field that is both disabled and read-only counts as disabled. isEnabled
    // is also false when a parent widget is disabled.
    if (!widget->isEnabled()) return QStringLiteral("disabled");
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("normal");
    if (auto* text = qobject_cast<const QTextEdit*>(widget)) return text->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("normal");
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("normal");
    // A drop-down that is not editable offers no text to change, so it counts as read-only even
    // though its choice can still be changed.
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable() ? QStringLiteral("normal") : QStringLiteral("readonly");
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(widget)) return spin->isReadOnly() ? QStringLiteral("readonly") : QStringLiteral("normal");
    // A list box only copies its lines: nothing can be cut from it or pasted into it.
    if (qobject_cast<const QListView*>(widget)) return QStringLiteral("readonly");
    return QStringLiteral("normal");
}

bool ClipboardSupport::_widget_has_selection(const QWidget* widget) {
    // The helpers take non-const pointers; nothing is modified here.
    auto* mutable_widget = const_cast<QWidget*>(widget);
    if (auto* text = qobject_cast<QTextEdit*>(mutable_widget)) return text->textCursor().hasSelection();
    if (auto* plain = qobject_cast<QPlainTextEdit*>(mutable_widget)) return plain->textCursor().hasSelection();
    if (auto* list = qobject_cast<QListView*>(mutable_widget)) {
        return list->selectionModel() != nullptr && list->selectionModel()->hasSelection();
    }
    QLineEdit* edit = line_edit_of(mutable_widget);
    return edit != nullptr && edit->hasSelectedText();
}

void ClipboardSupport::_show_clipboard_menu(QWidget* widget, const QPoint& global_position) {
    // Stored before the pop-up, since popup() returns at once and the action runs only when an
    // entry is chosen. Setting the focus also makes later typing go to the clicked widget.
    target_ = widget;
    target_remembered_ = true;
    widget->setFocus(Qt::MouseFocusReason);

    const bool selection = _widget_has_selection(widget);
    const QString state = _widget_state(widget);
    const bool editable = state != QStringLiteral("disabled") && state != QStringLiteral("readonly");
    // Only text counts: with nothing but an image on the clipboard, paste stays disabled.
    const bool clipboard_text = !QApplication::clipboard()->text().isEmpty();
    const bool copyable = selection && !is_masked(widget);
    // A read-only field with selected text offers copy but neither cut nor paste. A password field
    // with selected text offers neither cut nor copy, but paste if the clipboard holds text.
    cut_->setEnabled(copyable && editable);
    copy_->setEnabled(copyable);
    paste_->setEnabled(clipboard_text && editable);
    select_all_->setEnabled(true);
    menu_->popup(global_position);
}

void ClipboardSupport::_clipboard_action(Action action) {
    // target_ is null both before the first target and after the target was destroyed, and the
    // flag tells these apart. A destroyed target makes the action do nothing instead of falling on
    // whichever widget has the focus.
    QWidget* widget = target_remembered_ ? target_.data() : supported_widget(QApplication::focusWidget());
    if (widget == nullptr) return;

    if (action == Action::select_all) {
        select_all_text(widget);
        return;
    }
    // Cut and paste end here without effect. A list has no line edit, so its copy needs its own
    // path.
    if (auto* list = qobject_cast<QListView*>(widget)) {
        if (action == Action::copy) copy_selected_lines(list);
        return;
    }
    // Needed besides the disabled menu entries, because Ctrl+C and Ctrl+X come here directly.
    if ((action == Action::copy || action == Action::cut) && is_masked(widget)) return;
    const QString state = _widget_state(widget);
    const bool editable = state != QStringLiteral("disabled") && state != QStringLiteral("readonly");
    if (action != Action::copy && !editable) return;

    if (auto* text = qobject_cast<QTextEdit*>(widget)) edit_with(text, action);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) edit_with(plain, action);
    else if (QLineEdit* edit = line_edit_of(widget)) edit_with(edit, action);
}

bool ClipboardSupport::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::ContextMenu && type != QEvent::KeyPress) return false;
    if (!watched->isWidgetType()) return false;
    QWidget* widget = supported_widget(static_cast<QWidget*>(watched));
    if (widget == nullptr) return false;

    if (type == QEvent::ContextMenu) {
        _show_clipboard_menu(widget, static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    const auto action = shortcut_action(static_cast<QKeyEvent*>(event));
    if (!action) return false;
    target_ = widget;
    target_remembered_ = true;
    _clipboard_action(*action);
    // Consumed even when the action was refused. Otherwise Ctrl+X in a password field would go on
    // to Qt's own cut.
    return true;
}

}  // namespace pelora
