#include "gui/document_actions.h"

#include <QFontMetrics>
#include <QPushButton>

#include "gui/colored_button.h"

namespace pelora {

DocumentActions::DocumentActions(QWidget* window) : QObject(window) {}

void DocumentActions::build(QWidget* parent) {
    declaration_button_ = _colored_button(parent, QStringLiteral("Νέα Υπεύθυνη Δήλωση…"), QStringLiteral("#2563EB"),
                                          QStringLiteral("#1D4ED8"));
    declaration_button_->setObjectName(QStringLiteral("declaration_button"));
    authorization_button_ = _colored_button(parent, QStringLiteral("Νέα Εξουσιοδότηση…"), QStringLiteral("#7C3AED"),
                                            QStringLiteral("#6D28D9"));
    authorization_button_->setObjectName(QStringLiteral("authorization_button"));
    help_button_ = new QPushButton(QStringLiteral("? Οδηγίες"), parent);
    help_button_->setObjectName(QStringLiteral("document_help_button"));
    // 11 characters wide.
    help_button_->setMinimumWidth(QFontMetrics(help_button_->font()).horizontalAdvance(QLatin1Char('0')) * 11 + 16);
    update_buttons(false, false);
}

void DocumentActions::update_buttons(bool fill_on, bool profile_selected) {
    const bool enabled = fill_on && profile_selected;
    declaration_button_->setEnabled(enabled);
    authorization_button_->setEnabled(enabled);
}

}  // namespace pelora
