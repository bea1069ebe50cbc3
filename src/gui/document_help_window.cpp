/*
 * Builds a read-only help window from a fixed table of texts. The constructor turns the table into
 * one HTML string, with headings in a colour fitted to the text area's palette, and sets the
 * window's size. place_over relies on that size to centre the window, so it comes after
 * construction. The window frees itself on closing, so it must be created with new and its pointer
 * not used afterwards.
 */
#include "gui/document_help_window.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/readable_colour.h"

namespace pelora {

// Plain UTF-8 text, not markup: help_html escapes both parts, so a tag written here would show up
// literally. Adjacent literals join without a separator, so each piece must carry its own trailing
// space. The size 6 is repeated in the header's declaration, and both must change when a section
// is added.
const std::array<std::pair<const char*, const char*>, 6> DOCUMENT_HELP_SECTIONS{{
    {"1. Επιλογή και στοιχεία προφίλ Taxisnet",
     "Επιλέξτε το σωστό αποθηκευμένο προφίλ. Αν δεν υπάρχει, πατήστε «Νέο…». Στην καρτέλα «Στοιχεία για "
     "έγγραφα» καταχωρίστε μία φορά τα στοιχεία του εκδότη. Τα στοιχεία του επιλεγμένου προφίλ "
     "χρησιμοποιούνται "
     "ως στοιχεία δηλούντος ή εξουσιοδοτούντος."},
    {"2. Δημιουργία Υπεύθυνης Δήλωσης",
     "Πατήστε «Νέα Υπεύθυνη Δήλωση…». Στο πεδίο «Προς» γράψτε την υπηρεσία ή τον αποδέκτη. Στο πεδίο «Δηλώνω "
     "ότι» "
     "γράψτε μόνο το κυρίως κείμενο της δήλωσης. Τα προσωπικά στοιχεία και η ημερομηνία συμπληρώνονται "
     "αυτόματα."},
    {"3. Δημιουργία Εξουσιοδότησης",
     "Πατήστε «Νέα Εξουσιοδότηση…». Συμπληρώστε τα στοιχεία του προσώπου που εξουσιοδοτείται: όνομα, "
     "επώνυμο, "
     "ονοματεπώνυμο πατέρα, ΑΔΤ ή αριθμό διαβατηρίου, ΑΦΜ και τηλέφωνο. Αν χρειάζεται δεύτερο ή τρίτο "
     "πρόσωπο, "
     "πατήστε «Προσθήκη εξουσιοδοτούμενου». Τα πρόσθετα πεδία εμφανίζονται μόνο όταν πατηθεί το κουμπί. Στη "
     "συνέχεια γράψτε μόνο το κείμενο της εξουσιοδότησης."},
    {"4. Έλεγχος και ψηφιακή βεβαίωση",
     "Μετά τη δημιουργία, το νέο PDF επιλέγεται αυτόματα. Επιλέξτε «Όχι» για να το ανοίξετε και να ελέγξετε "
     "τα "
     "στοιχεία ή «Ναι» για να ξεκινήσει άμεσα η διαδικασία στην επίσημη υπηρεσία Pelora. Κατά τη διαδικασία "
     "μην "
     "κλείνετε την εφαρμογή ή τον browser. Ο κωδικός SMS συμπληρώνεται από εσάς όταν ζητηθεί."},
    {"5. Αποθήκευση αρχείων",
     "Τα αρχικά έγγραφα αποθηκεύονται στον φάκελο «GeneratedDocuments». Το PDF που λαμβάνεται μετά την "
     "ολοκλήρωση της επίσημης διαδικασίας είναι το ψηφιακά βεβαιωμένο αρχείο. Χρησιμοποιήστε το μενού "
     "«Φάκελοι "
     "PDF» για άμεση πρόσβαση."},
    {"Ασφάλεια",
     "Ελέγχετε πάντα ονοματεπώνυμο, ΑΦΜ, αποδέκτη και κείμενο πριν από τη βεβαίωση. Τα αποθηκευμένα προφίλ "
     "προστατεύονται για τον τρέχοντα λογαριασμό Windows."},
}};

namespace {

// The three values go into one arg call, which fills the places in a single pass. A text that
// itself contains "%2" therefore stays as written, which chained arg calls would not ensure. The
// colour is inserted unescaped and must be a valid CSS colour.
QString help_html(const QString& heading_colour) {
    QString html;
    for (const auto& [heading, body] : DOCUMENT_HELP_SECTIONS) {
        html += QStringLiteral(
                    "<p style=\"margin-top:8px; margin-bottom:3px; font-weight:bold; color:%3;\">%1</p>"
                    "<p style=\"margin-left:4px; margin-top:0px; margin-bottom:7px;\">%2</p>")
                    .arg(QString::fromUtf8(heading).toHtmlEscaped(), QString::fromUtf8(body).toHtmlEscaped(),
                         heading_colour);
    }
    return html;
}

}  // namespace

DocumentHelpWindow::DocumentHelpWindow(QWidget* main_window) : QDialog(main_window) {
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Οδηγίες δημιουργίας και βεβαίωσης εγγράφων"));
    setMinimumSize(660, 500);
    setSizeGripEnabled(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QStringLiteral("Οδηγίες συμπλήρωσης και διαδικασίας"), this);
    title->setFont(QFont(QStringLiteral("Segoe UI"), 14, QFont::Bold));
    layout->addWidget(title, 0, Qt::AlignLeft);
    layout->addSpacing(10);

    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("document_help_text"));
    text_->setReadOnly(true);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setFont(QFont(QStringLiteral("Segoe UI"), 10));
    // With the bar always present, the width left for the text does not jump when the content
    // starts or stops fitting, so the lines do not rewrap for that reason.
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    text_->setStyleSheet(QStringLiteral("QTextEdit { border: 1px solid #6b7280; padding: 10px 12px; }"));
    // The mouse is over the viewport, not the frame around it, so the cursor has to be set there
    // to replace the text-editing one.
    text_->viewport()->setCursor(Qt::ArrowCursor);
    // The heading colour is worked out once, from the base and text colours the box has now, and
    // written into the HTML as a #rrggbb name.
    const QPalette& palette = text_->palette();
    text_->setHtml(help_html(readable_colour(QColor(0x15, 0x3a, 0x63), palette.color(QPalette::Base),
                                             palette.color(QPalette::Text))
                                 .name()));
    layout->addWidget(text_, 1);

    auto* close_button = new QPushButton(QStringLiteral("Κλείσιμο"), this);
    close_button->setObjectName(QStringLiteral("help_close_button"));
    // close, unlike a mere hide, also triggers the deletion set by WA_DeleteOnClose.
    connect(close_button, &QPushButton::clicked, this, &QDialog::close);
    layout->addSpacing(12);
    layout->addWidget(close_button, 0, Qt::AlignRight);
    resize(760, 600);
}

void DocumentHelpWindow::place_over(const QWidget* main_window) {
    const QRect frame = main_window->frameGeometry();
    // Half the spare width is added to the left edge. With a main window at x 100 and 1000 wide,
    // this window at 760 goes to 100 + 240 / 2 = 220. If the main window is only 600 wide, the sum
    // is 100 - 80 = 20, and max brings it back to 100. The height works the same way.
    const int x = std::max(frame.x(), frame.x() + (frame.width() - width()) / 2);
    const int y = std::max(frame.y(), frame.y() + (frame.height() - height()) / 2);
    move(x, y);
}

}  // namespace pelora
