#pragma once
// The window's browser list: every supported browser, each marked by whether
// it can be driven on this computer, and the browser the window starts with.
#include <QString>

class QComboBox;

namespace pelora {

// Fills the list in SUPPORTED_BROWSERS order. The item texts stay the browser
// names; the mark is an icon, a tooltip (also the item's accessible
// description) and, for a browser that is not installed, a greyed text.
void fill_browser_list(QComboBox* combo);

// The stored browser, or for a person who has never chosen one a browser that
// works here (first_usable_browser). Nothing is written: the choice is stored
// only when the person makes it or starts a job, as always.
QString initial_browser_choice();

}  // namespace pelora
