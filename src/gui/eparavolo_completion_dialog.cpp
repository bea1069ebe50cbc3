/*
 * Asks a two-way question and returns the choice as an action string. Each button stores its
 * action in answer_ and then accepts the dialog, while any other way of closing leaves answer_
 * empty. ask_eparavolo_completion runs the whole course: it builds the dialog, centres it, blocks
 * in exec and hands back the answer. The caller must therefore be on the GUI thread.
 */
#include "gui/eparavolo_completion_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "eparavolo/eparavolo_profile.h"
#include "gui/readable_colour.h"

namespace pelora {

namespace {

// Width in pixels of both wrapped texts. With the 22 pixel margins on each side they need a dialog
// at least 22 + 570 + 22 = 614 wide.
constexpr int WRAP_WIDTH = 570;

QPushButton* completion_button(QWidget* parent, const QString& text, const QString& background,
                               const QString& pressed) {
    auto* button = new QPushButton(text, parent);
    QFont font(QStringLiteral("Segoe UI"), 10, QFont::Bold);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // The text stays white in both states, so the two background colours passed in must be dark
    // enough to read it on. Both go into the style sheet as they are and must be valid CSS
    // colours.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; padding: 8px 16px; }"
                       "QPushButton:pressed { background: %2; color: white; }")
            .arg(background, pressed));
    return button;
}

QLabel* wrapped_label(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // A word-wrapped label has no single natural width. Fixing it settles where the lines break,
    // and so the height the layout needs.
    label->setFixedWidth(WRAP_WIDTH);
    return label;
}

}  // namespace

EParavoloCompletionDialog::EParavoloCompletionDialog(QWidget* parent, const UiPrompt& request)
    : QDialog(parent) {
    setObjectName(QStringLiteral("eparavolo_completion_dialog"));
    setWindowTitle(QString::fromStdString(request.title));
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(0);

    auto* heading = new QLabel(QStringLiteral("Το e-Παράβολο εκδόθηκε επιτυχώς"), this);
    heading->setObjectName(QStringLiteral("completion_heading"));
    heading->setFont(QFont(QStringLiteral("Segoe UI"), 13, QFont::Bold));
    // The green is a wish: readable_colour_style gets the label as well and supplies the style for
    // it.
    heading->setStyleSheet(readable_colour_style(heading, QColor(0x04, 0x78, 0x57)));
    layout->addWidget(heading);
    layout->addSpacing(8);
    auto* message = wrapped_label(this, QString::fromStdString(request.message));
    message->setObjectName(QStringLiteral("completion_message"));
    layout->addWidget(message);
    layout->addSpacing(16);

    print_ = completion_button(this, QStringLiteral("Εκτύπωση μόνο για Φορέα"), QStringLiteral("#0284C7"),
                               QStringLiteral("#0369A1"));
    print_->setObjectName(QStringLiteral("print_agency_button"));
    card_ = completion_button(this, QStringLiteral("Πληρωμή με κάρτα"), QStringLiteral("#0F3B76"),
                              QStringLiteral("#0B2E5C"));
    card_->setObjectName(QStringLiteral("pay_card_button"));
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(6);
    buttons->addWidget(print_, 1);
    buttons->addWidget(card_, 1);
    layout->addLayout(buttons);
    layout->addSpacing(14);

    auto* note =
        wrapped_label(this, QStringLiteral("Στην πληρωμή με κάρτα η εφαρμογή ανοίγει την ασφαλή σελίδα και "
                                           "σταματά πριν από την εισαγωγή στοιχείων κάρτας."));
    note->setObjectName(QStringLiteral("completion_note"));
    note->setStyleSheet(readable_colour_style(note, QColor(0x4b, 0x55, 0x63)));
    layout->addWidget(note);

    connect(print_, &QPushButton::clicked, this, [this] {
        // The answer is set before accept, because accept ends exec and the caller reads the
        // answer right after that.
        answer_ = EPARAVOLO_ACTION_PRINT_AGENCY;
        accept();
    });
    connect(card_, &QPushButton::clicked, this, [this] {
        answer_ = EPARAVOLO_ACTION_PAY_CARD;
        accept();
    });
    // Fixed size: what the content needs.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void EParavoloCompletionDialog::place_over(const QWidget* parent) {
    // Without a parent there is nothing to centre on, and the position is left to Qt and the
    // window system.
    if (parent == nullptr) return;
    // The dialog has not been shown yet, so its size must be brought up to date before it is used
    // for centring.
    adjustSize();
    const QRect frame = parent->frameGeometry();
    const QSize size = frameGeometry().size();
    // For a parent at x 200 and 1000 wide, a dialog of 614 goes to 200 + 386 / 2 = 393. With a
    // parent only 500 wide the sum would be 143, so max keeps it at 200.
    const int x = std::max(frame.left(), frame.left() + (frame.width() - size.width()) / 2);
    const int y = std::max(frame.top(), frame.top() + (frame.height() - size.height()) / 2);
    move(x, y);
}

std::optional<std::string> ask_eparavolo_completion(QWidget* parent, const UiPrompt& request) {
    EParavoloCompletionDialog dialog(parent, request);
    dialog.place_over(parent);
    dialog.raise();
    dialog.activateWindow();
    dialog.exec();
    // The return type is a value, so the answer is copied out before the local dialog is
    // destroyed.
    return dialog.answer();
}

}  // namespace pelora
