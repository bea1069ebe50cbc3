/*
 * Puts one item per supported browser into a combo box and picks the name it should start on. Each
 * browser's readiness is looked up once, while the list is being filled, and becomes an icon and a
 * Greek note, so an item does not follow later changes on the computer.
 */
#include "gui/browser_list.h"

#include <QComboBox>
#include <QPalette>
#include <QStyle>

#include "app/browser_preferences.h"
#include "platform/drivers/browser_readiness.h"

namespace pelora {

void fill_browser_list(QComboBox* combo) {
    QStyle* style = combo->style();
    for (const char* name : SUPPORTED_BROWSERS) {
        const QString browser = QString::fromUtf8(name);
        const BrowserReadiness readiness = browser_readiness(name);
        QIcon icon;
        QString note;
        switch (readiness) {
            case BrowserReadiness::ready:
                icon = style->standardIcon(QStyle::SP_DialogApplyButton);
                note = QStringLiteral("Ο %1 είναι έτοιμος για χρήση σε αυτόν τον υπολογιστή.").arg(browser);
                break;
            case BrowserReadiness::driver_to_fetch:
                icon = style->standardIcon(QStyle::SP_ArrowDown);
                note = QStringLiteral(
                           "Ο %1 είναι εγκατεστημένος. Ο οδηγός του θα κατέβει αυτόματα στην πρώτη "
                           "χρήση (χρειάζεται σύνδεση στο διαδίκτυο).")
                           .arg(browser);
                break;
            case BrowserReadiness::not_installed:
                icon = style->standardIcon(QStyle::SP_MessageBoxWarning);
                note = QStringLiteral("Ο %1 δεν βρέθηκε σε αυτόν τον υπολογιστή.").arg(browser);
                break;
        }
        combo->addItem(icon, browser);
        // The item was appended, so it is the last one: if two were there before, the count is now
        // 3 and the roles go to index 2.
        const int index = combo->count() - 1;
        combo->setItemData(index, note, Qt::ToolTipRole);
        combo->setItemData(index, note, Qt::AccessibleDescriptionRole);
        // Only the colour changes. The item can still be selected, so whoever reads the combo must
        // expect a browser that is not installed.
        if (readiness == BrowserReadiness::not_installed)
            combo->setItemData(index, combo->palette().color(QPalette::Disabled, QPalette::Text),
                               Qt::ForegroundRole);
    }
}

QString initial_browser_choice() {
    // A stored name is passed on without asking here whether that browser is ready.
    return QString::fromStdString(browser_choice_stored() ? load_default_browser() : first_usable_browser());
}

}  // namespace pelora
