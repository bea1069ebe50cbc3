// The window's layout: the rows of one grid in a scrolling frame, with the
// panels' widgets placed where they belong (see the table in docs/gui.md).
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/browser_preferences.h"
#include "app/product_config.h"
#include "gui/backup_actions.h"
#include "gui/browser_list.h"
#include "gui/certification_controls.h"
#include "gui/content_scroller.h"
#include "gui/document_actions.h"
#include "gui/eparavolo_controls.h"
#include "gui/field_labels.h"
#include "gui/flow_layout.h"
#include "gui/grid_rows.h"
#include "gui/keyboard_support.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_panel.h"
#include "gui/qt_text.h"
#include "gui/readable_colour.h"

namespace pelora {

namespace {

const QColor GREY_NOTE_COLOUR(0x4b, 0x55, 0x63);

QLabel* caption(const QString& text, QWidget* parent) { return new QLabel(text, parent); }

// A label wrapped at `width` pixels, kept at the left of a wider row. (An aligned
// grid cell would not give a wrapped label the height of its lines.)
QHBoxLayout* wrapped_at(QLabel* label, int width) {
    // A maximum rather than a fixed width, so the label still narrows with the window and wraps
    // onto more lines.
    label->setWordWrap(true);
    label->setMaximumWidth(width);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    // The label has the only stretch factor and takes the width up to its maximum; the spacer gets
    // the rest. In a row of 800 a label limited to 620 leaves 180 empty on its right.
    row->addWidget(label, 1);
    row->addStretch(0);
    return row;
}

}  // namespace

// Builds the content from top to bottom, then hands it to the scroll area and sets up the
// keyboard. The panels whose build methods are called on the way, and initial_browser_, must be
// set before this runs.
void PeloraHelperApp::_build_ui() {
    scroll_area_ = new QScrollArea(this);
    scroll_area_->setObjectName(QStringLiteral("content_scroll_area"));
    // Makes the content follow the width of the visible area. Without it the content would keep
    // its own size and the wrapping rows would not react to a narrower window.
    scroll_area_->setWidgetResizable(true);
    scroll_area_->setFrameShape(QFrame::NoFrame);
    // Not a stop of its own for Tab: the keyboard goes straight to the fields.
    scroll_area_->setFocusPolicy(Qt::NoFocus);
    scroll_area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_area_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    auto* content = new QWidget(scroll_area_);
    content->setObjectName(QStringLiteral("content_frame"));
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(18, 18, 18, 18);
    outer->setSpacing(0);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(10);
    // GridRows makes the gaps as rows of their own, and grid spacing would add to them on both
    // sides: with a spacing of 6, a gap of 10 would show as 22.
    grid->setVerticalSpacing(0);
    // Spare width goes to the middle column with the fields; the captions and the buttons beside
    // them keep theirs.
    grid->setColumnStretch(1, 1);
    outer->addLayout(grid);
    // The frame is only as tall as its rows: a taller window leaves space below the log.
    outer->addStretch(1);

    // One counter is passed by reference through all the builders, so the order of these calls is
    // the order on the screen. build_pdf_rows must also precede build_action_rows, which places
    // the start button that certification_ builds there.
    GridRows rows(grid);
    build_header(content, rows);
    build_pdf_rows(content, rows);
    build_profile_rows(content, rows);
    build_action_rows(content, rows);
    build_status_rows(content, rows);

    // The wide rows wrap on a narrow window; below the rows' least width it scrolls sideways.
    scroll_area_->setWidget(content);
    // The scroll area owns the content by now, and the window takes ownership of the scroll area
    // here.
    setCentralWidget(scroll_area_);
    scroller_ = new ContentScroller(scroll_area_);
    // Walks the finished layout, so it has to come after the last builder; a control added later
    // would not get its place in the chain.
    order_tabs_as_laid_out(outer);
    pdf_field_->setFocus(Qt::OtherFocusReason);

    certification_->start_button()->setEnabled(true);
}

void PeloraHelperApp::build_header(QWidget* content, GridRows& rows) {
    auto* header = new QLabel(QString::fromUtf8(HEADER_TITLE), content);
    header->setObjectName(QStringLiteral("header_title"));
    header->setFont(QFont(QStringLiteral("Segoe UI"), 16, QFont::Bold));
    rows.grid()->addWidget(header, rows.next(), 0, 1, 3, Qt::AlignLeft);
    // The title takes row 0 and this gap row 1, so the PDF row that follows is row 2.
    rows.gap_row(24);
}

void PeloraHelperApp::build_pdf_rows(QWidget* content, GridRows& rows) {
    QGridLayout* grid = rows.grid();
    int row = rows.next();
    QLabel* pdf_caption = caption(QStringLiteral("Αρχείο PDF"), content);
    grid->addWidget(pdf_caption, row, 0, Qt::AlignLeft);
    pdf_field_ = new QLineEdit(content);
    pdf_field_->setObjectName(QStringLiteral("pdf_field"));
    name_field_by(pdf_caption, pdf_field_);
    grid->addWidget(pdf_field_, row, 1);

    // Has to run before folders_button() below. It also makes the start button, which is placed
    // several rows further down by build_action_rows.
    certification_->build(content);
    auto* pdf_buttons = new QHBoxLayout();
    pdf_buttons->setSpacing(6);
    auto* choose_button = new QPushButton(QStringLiteral("&Επιλογή…"), content);
    choose_button->setObjectName(QStringLiteral("choose_pdf_button"));
    connect(choose_button, &QPushButton::clicked, this, [this] { _choose_pdf(); });
    pdf_buttons->addWidget(choose_button);
    pdf_buttons->addWidget(certification_->folders_button());
    // Takes up the spare width, so the two buttons stay together at the left of their cell.
    pdf_buttons->addStretch(1);
    grid->addLayout(pdf_buttons, row, 2);

    // Row 3 becomes the gap of 10 pixels and the controls go to row 4. The separator below then
    // lands on row 6, between gap rows 5 and 7, and the profile rows start at row 8.
    row = rows.next(10);
    QLabel* browser_caption = caption(QStringLiteral("Browser"), content);
    grid->addWidget(browser_caption, row, 0, Qt::AlignLeft);
    browser_combo_ = new QComboBox(content);
    browser_combo_->setObjectName(QStringLiteral("browser_combo"));
    name_field_by(browser_caption, browser_combo_);
    fill_browser_list(browser_combo_);
    // The list must be filled first: on a list that cannot be edited this selects the entry with
    // that text, and changes nothing when there is none.
    browser_combo_->setCurrentText(initial_browser_);
    browser_combo_->setMinimumContentsLength(18);
    // The width comes from the 18 characters set above plus the icon, not from the longest entry,
    // so a long browser name cannot widen the column.
    browser_combo_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // `activated` is sent only for a choice by the user, so setting the initial browser above does
    // not run _browser_selected.
    connect(browser_combo_, &QComboBox::activated, this, [this] { _browser_selected(); });
    grid->addWidget(browser_combo_, row, 1, Qt::AlignLeft);
    grid->addWidget(caption(QStringLiteral("Αποθηκεύεται αυτόματα ως προεπιλογή"), content), row, 2,
                    Qt::AlignLeft);

    rows.gap_row(16);
    auto* separator = new QFrame(content);
    separator->setFrameShape(QFrame::HLine);
    separator->setFrameShadow(QFrame::Sunken);
    grid->addWidget(separator, rows.next(), 0, 1, 3);
    rows.gap_row(16);
}

void PeloraHelperApp::build_profile_rows(QWidget* content, GridRows& rows) {
    profiles_->build_rows(content, rows);
    // Creates the buttons and the progress bar that the row below asks for, so it cannot move
    // after them.
    backups_->build(content);

    // Wraps on a narrow window.
    auto* row_layout = new FlowLayout();
    // Each number is the space before that widget on a shared line: 6 keeps import close to export
    // and cancel close to the progress bar, 10 sets the rest apart. While the progress bar or its
    // button is hidden, FlowLayout leaves out both the widget and its space.
    row_layout->add_widget(profiles_->remember_check());
    row_layout->add_widget(profiles_->delete_all_button(), 10);
    row_layout->add_widget(backups_->export_button(), 10);
    row_layout->add_widget(backups_->import_button(), 6);
    row_layout->add_widget(backups_->progress_bar(), 10);
    row_layout->add_widget(backups_->cancel_button(), 6);
    // The layout was made without a parent; the grid takes ownership of it here.
    rows.grid()->addLayout(row_layout, rows.next(10), 0, 1, 3);
}

void PeloraHelperApp::build_action_rows(QWidget* content, GridRows& rows) {
    auto* group = new QGroupBox(QStringLiteral("Δημιουργία νέου PDF"), content);
    group->setObjectName(QStringLiteral("new_pdf_group"));
    // Both panels get the group box as parent, not the content, because their buttons are laid out
    // inside it.
    documents_->build(group);
    eparavolo_->build(group);
    auto* note = new QLabel(QStringLiteral("Χρησιμοποιούνται τα στοιχεία του επιλεγμένου προφίλ."), group);
    note->setObjectName(QStringLiteral("new_pdf_note"));
    note->setStyleSheet(readable_colour_style(this, GREY_NOTE_COLOUR));
    note->setWordWrap(true);
    // Wraps on a narrow window: the buttons onto further lines, the note within its line.
    auto* group_layout = new FlowLayout(group);
    // FlowLayout starts with no margins, so the space inside the frame has to be given here.
    group_layout->setContentsMargins(9, 9, 9, 9);
    group_layout->add_widget(documents_->declaration_button());
    group_layout->add_widget(documents_->authorization_button(), 8);
    group_layout->add_widget(eparavolo_->eparavolo_button(), 8);
    // The note asks for its whole text on one line. With 600 pixels inside the group, 400 used and
    // a text of 350, 400 + 12 + 350 = 762 does not fit, so the note moves to the next line; it
    // wraps within itself only when wider than a full line.
    group_layout->add_widget(note, 12);
    group_layout->add_widget_at_right(documents_->help_button(), 12);
    rows.grid()->addWidget(group, rows.next(10), 0, 1, 3);

    auto* security_note = new QLabel(
        QStringLiteral("Οι κωδικοί δεν εμφανίζονται στο αρχείο καταγραφής. Αν επιλεγεί αποθήκευση, "
                       "κρυπτογραφούνται για τον τρέχοντα λογαριασμό Windows."),
        content);
    security_note->setObjectName(QStringLiteral("security_note"));
    security_note->setStyleSheet(readable_colour_style(this, GREY_NOTE_COLOUR));
    rows.grid()->addLayout(wrapped_at(security_note, 620), rows.next(10), 0, 1, 3);
    rows.gap_row(14);

    auto* run_row = new QHBoxLayout();
    run_row->setSpacing(10);
    close_browser_button_ = new QPushButton(QStringLiteral("&Κλείσιμο browser"), content);
    close_browser_button_->setObjectName(QStringLiteral("close_browser_button"));
    // Disabled at first, like the stop button below: while the window is being built no job has
    // been started from it.
    close_browser_button_->setEnabled(false);
    connect(close_browser_button_, &QPushButton::clicked, this, [this] { _close_browser(); });
    stop_button_ = new QPushButton(QStringLiteral("Διακοπή"), content);
    stop_button_->setObjectName(QStringLiteral("stop_button"));
    stop_button_->setAccessibleName(QStringLiteral("Διακοπή"));
    stop_button_->setAccessibleDescription(
        QStringLiteral("Διακόπτει τη διαδικασία που εκτελείται. Ο browser μένει ανοιχτός."));
    stop_button_->setEnabled(false);
    connect(stop_button_, &QPushButton::clicked, this, [this] { _stop_runs(); });
    // Only placed here; certification_->build made it while the PDF row was built.
    run_row->addWidget(certification_->start_button());
    run_row->addWidget(stop_button_);
    run_row->addWidget(close_browser_button_);
    run_row->addStretch(1);
    // No gap is asked for, because the 14 pixels above this row were already added after the
    // security note.
    rows.grid()->addLayout(run_row, rows.next(), 0, 1, 3);
}

void PeloraHelperApp::build_status_rows(QWidget* content, GridRows& rows) {
    status_label_ = new QLabel(QStringLiteral("Επιλέξτε ένα PDF για να ξεκινήσετε."), content);
    status_label_->setObjectName(QStringLiteral("status_label"));
    status_label_->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    rows.grid()->addLayout(wrapped_at(status_label_, 640), rows.next(14), 0, 1, 3);
    rows.gap_row(8);

    log_ = new QPlainTextEdit(content);
    log_->setObjectName(QStringLiteral("log"));
    log_->setAccessibleName(QStringLiteral("Αρχείο καταγραφής"));
    log_->setReadOnly(true);
    log_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    log_->setWordWrapMode(QTextOption::WordWrap);
    QFont log_font(QStringLiteral("Consolas"), 9);
    // Where Consolas is not installed, the hint steers Qt towards another fixed-width font.
    log_font.setStyleHint(QFont::Monospace);
    log_->setFont(log_font);
    // Seven lines high.
    const int frame = 2 * log_->frameWidth() + static_cast<int>(2 * log_->document()->documentMargin());
    // Seven lines where the screen allows; on a small one the log gives up
    // height (down to three lines, then it scrolls) before the status line does.
    log_->setMaximumHeight(7 * QFontMetrics(log_font).lineSpacing() + frame);
    // With a line spacing of 14, a frame width of 1 and a document margin of 4, `frame` is 2 + 8 =
    // 10, and the height may vary from 3 * 14 + 10 = 52 to 7 * 14 + 10 = 108.
    log_->setMinimumHeight(3 * QFontMetrics(log_font).lineSpacing() + frame);
    // Preferred lets the log shrink towards its minimum but does not claim spare height, which is
    // left to the stretch that _build_ui puts below the grid.
    log_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rows.grid()->addWidget(log_, rows.next(), 0, 1, 3);
}

}  // namespace pelora
