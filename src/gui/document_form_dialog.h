#pragma once
// The common frame of the two document dialogs: a body grid above Greek
// confirm and cancel buttons. Confirming runs the dialog's checks; the first
// that fails shows its error over the dialog, which stays open. Enter in a
// one-line field moves to the next field instead of confirming a half-filled form;
// Escape or the close button asks before typed text is thrown away.
#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstddef>

class QCloseEvent;
class QGridLayout;
class QKeyEvent;
class QPushButton;

namespace pelora {

class DialogService;

inline constexpr std::size_t MAX_RECIPIENT_LENGTH = 500;
inline constexpr std::size_t MAX_DOCUMENT_TEXT_LENGTH = 12000;

// Characters as the user sees them: a letter with its combining accents, or an
// emoji, counts once. Outer white space is not counted.
std::size_t visible_length(const QString& text);

class DocumentFormDialog : public QDialog {
    Q_OBJECT
public:
    // The confirm button: runs the checks and, when they pass, stores the result and closes.
    void try_accept();
    QPushButton* confirm_button() const { return confirm_button_; }

protected:
    DocumentFormDialog(QWidget* parent, const QString& title, DialogService& dialogs);
    // The grid the subclass's body fills.
    QGridLayout* body_grid() const { return body_grid_; }
    // Called by the subclass once its body is built; `focus` gets the initial focus.
    void finish(QWidget* focus);

    virtual bool validate() = 0;
    virtual void apply() = 0;
    // Shows a failed check over the dialog; always false.
    bool refuse(const QString& title, const QString& text);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Whether any field differs from what it showed when the dialog opened.
    bool has_typed_text() const;
    // True when the dialog may close: nothing typed, or the user agrees to lose it.
    bool may_discard();
    QStringList field_texts() const;

    QStringList initial_texts_;
    DialogService& dialogs_;
    QGridLayout* body_grid_ = nullptr;
    QPushButton* confirm_button_ = nullptr;
};

}  // namespace pelora
