#include "gui/eparavolo_controls.h"

#include <QPushButton>

#include "gui/colored_button.h"
#include "gui/dialog_service.h"

namespace pelora {

EParavoloControls::EParavoloControls(DialogService& dialogs, QWidget* window)
    : QObject(window), dialogs_(dialogs), window_(window) {}

void EParavoloControls::build(QWidget* parent) {
    eparavolo_button_ = _colored_button(parent, QStringLiteral("Έκδοση e-Παραβόλου…"), QStringLiteral("#D97706"),
                                        QStringLiteral("#B45309"));
    eparavolo_button_->setObjectName(QStringLiteral("eparavolo_button"));
    eparavolo_button_->setEnabled(false);
}

void EParavoloControls::_update_eparavolo_button(bool fill_on, bool profile_selected) {
    if (eparavolo_button_ == nullptr) return;
    eparavolo_button_->setEnabled(fill_on && profile_selected && !running());
}

std::optional<std::string> EParavoloControls::_ask_eparavolo_completion(const UiPrompt& request) {
    return dialogs_.ask_choice(window_, QString::fromStdString(request.title), QString::fromStdString(request.message),
                               request.options);
}

}  // namespace pelora
