#pragma once
// The help on making and certifying documents: a non-modal, scrollable window
// over the main window.
#include <QDialog>
#include <array>
#include <utility>

class QTextEdit;

namespace pelora {

// Heading and body of each help section, in order.
extern const std::array<std::pair<const char*, const char*>, 6> DOCUMENT_HELP_SECTIONS;

class DocumentHelpWindow : public QDialog {
    Q_OBJECT
public:
    // Deletes itself when closed.
    explicit DocumentHelpWindow(QWidget* main_window);
    QTextEdit* text_area() const { return text_; }

    // Centred over `main_window`, never left of or above its top-left corner.
    void place_over(const QWidget* main_window);

private:
    QTextEdit* text_ = nullptr;
};

}  // namespace pelora
