#pragma once
// The one-line text question: a message, a field and OK / "Άκυρο". The message
// wraps, so a long question (the surname confirmation of a run) keeps the
// dialog narrow enough for a small screen instead of pushing its end and its
// buttons off it.
#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

namespace pelora {

class TextQuestionDialog : public QDialog {
    Q_OBJECT
public:
    // The message wraps at this width (logical pixels).
    static constexpr int MESSAGE_WIDTH = 520;

    // `masked` shows every character as "●".
    TextQuestionDialog(QWidget* parent, const QString& title, const QString& message, const QString& initial,
                       bool masked);

    QLabel* message_label() const { return message_; }
    QLineEdit* field() const { return field_; }
    QDialogButtonBox* buttons() const { return buttons_; }

private:
    QLabel* message_ = nullptr;
    QLineEdit* field_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

}  // namespace pelora
