#pragma once
// The "Δημιουργία νέου PDF" group's document buttons: a new solemn declaration,
// a new authorization and the help on both. The document flow itself is not
// part of this build yet; the buttons follow the selected profile already.
#include <QObject>

class QPushButton;
class QWidget;

namespace pelora {

class DocumentActions : public QObject {
    Q_OBJECT
public:
    explicit DocumentActions(QWidget* window);

    // Creates the buttons as children of `parent`; the window places them.
    void build(QWidget* parent);
    QPushButton* declaration_button() const { return declaration_button_; }
    QPushButton* authorization_button() const { return authorization_button_; }
    QPushButton* help_button() const { return help_button_; }

    // Both document buttons need filling-in on and a selected profile.
    void update_buttons(bool fill_on, bool profile_selected);

private:
    QPushButton* declaration_button_ = nullptr;
    QPushButton* authorization_button_ = nullptr;
    QPushButton* help_button_ = nullptr;
};

}  // namespace pelora
