#pragma once
// The window's e-Paravolo controls: the coloured "Έκδοση e-Παραβόλου…" button
// and whether a fee run is under way. The fee workflow is not part of this
// build yet, so no run is ever under way.
#include <QObject>
#include <optional>
#include <string>

#include "app/ui_prompt.h"

class QPushButton;
class QWidget;

namespace pelora {

class DialogService;

class EParavoloControls : public QObject {
    Q_OBJECT
public:
    EParavoloControls(DialogService& dialogs, QWidget* window);

    void build(QWidget* parent);
    QPushButton* eparavolo_button() const { return eparavolo_button_; }

    // A fee run is under way.
    bool running() const { return false; }

    // Enabled exactly when a profile is selected, filling in is on and no run is
    // under way. Does nothing before the button exists.
    void _update_eparavolo_button(bool fill_on, bool profile_selected);

    // The last question of a fee run ("print_agency" or "pay_card"). Until the
    // fee run's own dialog exists, the question is answered from the choice list.
    std::optional<std::string> _ask_eparavolo_completion(const UiPrompt& request);

private:
    DialogService& dialogs_;
    QWidget* window_;
    QPushButton* eparavolo_button_ = nullptr;
};

}  // namespace pelora
