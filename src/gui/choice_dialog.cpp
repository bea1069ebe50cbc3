/*
 * Filters and ranks labelled options by a typed search text and lets the user pick one. Each
 * change of the search text makes fill_list rebuild both the list rows and shown_, which maps a
 * row back to an index in options_. The choose button, a double click and Return in the list all
 * end in accept_selection, which goes through that map, stores the option's value and closes the
 * dialog. Rows and map must therefore change together, or a click would answer with another
 * option.
 */
#include "gui/choice_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/text.h"
#include "gui/readable_colour.h"

namespace pelora {

std::vector<std::size_t> rank_choice_options(const std::vector<PromptOption>& options,
                                             std::string_view search) {
    // Folded by the same function as the labels below, so that the plain byte search in find
    // compares like with like.
    const std::string needle = _fold_text(search);
    std::vector<std::size_t> shown;
    if (needle.empty()) {
        for (std::size_t i = 0; i < options.size(); ++i) shown.push_back(i);
        return shown;
    }
    // The folded label stays beside its index, so sorting needs no second folding and the index
    // still points into `options` after the entries have moved.
    struct Ranked {
        int group;  // 0: begins with the search text, 1: contains it
        std::string label;
        std::size_t index;
    };
    std::vector<Ranked> ranked;
    for (std::size_t i = 0; i < options.size(); ++i) {
        std::string label = _fold_text(options[i].label);
        const auto position = label.find(needle);
        if (position == std::string::npos) continue;
        // For the needle "an", the folded labels "banana", "anna" and "andros" get groups 1, 0 and
        // 0. Sorted they are andros, anna, banana, so the result is 2, 1, 0.
        ranked.push_back({position == 0 ? 0 : 1, std::move(label), i});
    }
    // UTF-8 byte order is code point order, so this is ascending character order.
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
        if (a.group != b.group) return a.group < b.group;
        return a.label < b.label;
    });
    for (const auto& entry : ranked) shown.push_back(entry.index);
    return shown;
}

ChoiceDialog::ChoiceDialog(QWidget* parent, const QString& title, const QString& message,
                           std::vector<PromptOption> options)
    : QDialog(parent), options_(std::move(options)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("choice_dialog"));
    setMinimumSize(720, 430);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 18, 18, 18);
    layout->setSpacing(0);

    auto* message_label = new QLabel(message, this);
    message_label->setObjectName(QStringLiteral("choice_message"));
    message_label->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    message_label->setWordWrap(true);
    message_label->setMaximumWidth(760);
    layout->addWidget(message_label);
    layout->addSpacing(10);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("choice_search"));
    search_->setAccessibleName(QStringLiteral("Αναζήτηση"));
    // The filter sees the key presses of the field, and further down those of the list, before the
    // widgets handle them.
    search_->installEventFilter(this);
    layout->addWidget(search_);
    layout->addSpacing(10);

    auto* hint = new QLabel(QStringLiteral("Γράψτε μέρος της ονομασίας για άμεσο φιλτράρισμα."), this);
    hint->setStyleSheet(readable_colour_style(hint, QColor(0x4b, 0x55, 0x63)));
    layout->addWidget(hint);
    layout->addSpacing(8);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("choice_list"));
    list_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // What tells two candidates apart is often at the end of a long label:
    // shortened in the middle, and shown whole as the item's tooltip.
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setAccessibleName(message);
    list_->installEventFilter(this);
    layout->addWidget(list_, 1);
    layout->addSpacing(14);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    choose_ = new QPushButton(QStringLiteral("Επιλογή"), this);
    cancel_ = new QPushButton(QStringLiteral("Ακύρωση"), this);
    // Return must accept only in the list, never from the search field.
    for (QPushButton* button : {choose_, cancel_}) {
        // Push buttons in a QDialog are auto-default unless told otherwise, and the dialog would
        // click one of them on Return.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    connect(search_, &QLineEdit::textChanged, this, [this] { fill_list(); });
    connect(choose_, &QPushButton::clicked, this, [this] { accept_selection(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { accept_selection(); });

    // No textChanged has been sent yet, so the first fill is made by hand, once search_ and list_
    // both exist.
    fill_list();
    search_->setFocus(Qt::OtherFocusReason);
}

void ChoiceDialog::fill_list() {
    // Adds one row per entry of shown_ in the same order, so row n stands for shown_[n]. Clearing
    // the list drops the old selection and the best match becomes current; with no match nothing
    // is selected and accept_selection does nothing.
    shown_ = rank_choice_options(options_, search_->text().toStdString());
    list_->clear();
    for (std::size_t index : shown_) {
        auto* item = new QListWidgetItem(QString::fromStdString(options_[index].label), list_);
        item->setToolTip(item->text());
    }
    if (!shown_.empty()) list_->setCurrentRow(0);
}

void ChoiceDialog::accept_selection() {
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) return;
    const int row = list_->row(selected.front());
    if (row < 0 || static_cast<std::size_t>(row) >= shown_.size()) return;
    // With shown_ holding 2, 1, 0, row 0 answers with options_[2]. The answer is set before
    // accept(), so it is ready when the dialog reports acceptance.
    answer_ = options_[shown_[static_cast<std::size_t>(row)]].value;
    accept();
}

bool ChoiceDialog::eventFilter(QObject* watched, QEvent* event) {
    // Down in the search field goes on into the list, at its current item.
    if (watched == search_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && list_->count() > 0) {
        if (list_->currentRow() < 0) list_->setCurrentRow(0);
        list_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto key = static_cast<QKeyEvent*>(event)->key();
        // Key_Enter is the key of the numeric keypad. Returning true keeps the press from the list
        // and the dialog, even when nothing was selected.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            accept_selection();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace pelora
