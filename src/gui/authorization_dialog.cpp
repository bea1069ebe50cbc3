/*
 * Builds the form for an authorization, with one box of fields per authorized person and a shared
 * text, and turns it into values. The list groups_ is the state that everything works on: its
 * order gives the boxes their numbers and the persons their order in the result. Adding or
 * removing a person changes the list first, then renumbers the boxes, updates the add button and
 * resizes the dialog. validate() and apply() both read the fields afresh, and apply() checks
 * nothing itself, so it relies on validate() having passed.
 */
#include "gui/authorization_dialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/document_text_box.h"
#include "gui/readable_colour.h"

namespace pelora {
namespace {

QString label_of(const OwnerFieldSpec& owner_field) {
    return QString::fromUtf8(owner_field.label.data(), static_cast<qsizetype>(owner_field.label.size()));
}

// Compares with '0' to '9' instead of using QChar::isDigit(), which would also accept the digits
// of other scripts.
bool is_nine_digits(const QString& text) {
    return text.size() == 9 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return c >= QLatin1Char('0') && c <= QLatin1Char('9');
           });
}

// validate() finds the tax number by this position. The assertion stops the build if the field
// specs are reordered without changing it.
constexpr std::size_t TAX_ID_FIELD = 4;
static_assert(AUTHORIZED_FIELD_SPECS[TAX_ID_FIELD].name == "tax_id");

}  // namespace

AuthorizationDialog::AuthorizationDialog(QWidget* parent, DialogService& dialogs)
    : DocumentFormDialog(parent, QStringLiteral("Νέα Εξουσιοδότηση"), dialogs) {
    finish(body());
}

QWidget* AuthorizationDialog::body() {
    QGridLayout* grid = body_grid();
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);

    auto* heading = new QLabel(QStringLiteral("Στοιχεία εξουσιοδοτούμενου/ης ή εξουσιοδοτούμενων"), this);
    heading->setFont(QFont(QStringLiteral("Segoe UI"), 10, QFont::Bold));
    grid->addWidget(heading, 0, 0, 1, 2);
    auto* hint = new QLabel(
        QStringLiteral("Εμφανίζεται αρχικά ένα πρόσωπο. Μπορείτε να προσθέσετε έως δύο ακόμη."), this);
    hint->setStyleSheet(readable_colour_style(hint, QColor(0x4b, 0x55, 0x63)));
    grid->addWidget(hint, 1, 0, 1, 2);

    // The boxes have a container and layout of their own, so they can come and go while the outer
    // grid keeps its row numbers.
    groups_container_ = new QWidget(this);
    groups_layout_ = new QVBoxLayout(groups_container_);
    groups_layout_->setContentsMargins(0, 0, 0, 0);
    groups_layout_->setSpacing(7);
    grid->addWidget(groups_container_, 2, 0, 1, 2);

    add_button_ = new QPushButton(QStringLiteral("+ Προσθήκη εξουσιοδοτούμενου"), this);
    add_button_->setObjectName(QStringLiteral("add_person_button"));
    connect(add_button_, &QPushButton::clicked, this, [this] { _add_authorized_person(); });
    grid->addWidget(add_button_, 3, 0, 1, 2, Qt::AlignLeft);

    grid->addWidget(new QLabel(QStringLiteral("Κείμενο εξουσιοδότησης:"), this), 4, 0,
                    Qt::AlignTop | Qt::AlignLeft);
    text_field_ = make_document_text_box(this, 72, 8);
    text_field_->setObjectName(QStringLiteral("authorization_text_field"));
    grid->addWidget(text_field_, 4, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);

    // Must come after the container, its layout and the add button exist, since all three are used
    // in there. It also guarantees that front() below has an element. The field returned is the
    // first one of the first person.
    _add_authorized_person();
    return groups_.front().fields.front();
}

void AuthorizationDialog::_add_authorized_person() {
    if (person_count() >= MAX_AUTHORIZED_PERSONS) return;
    PersonGroup group;
    group.box = new QGroupBox(groups_container_);
    auto* box_grid = new QGridLayout(group.box);
    box_grid->setContentsMargins(8, 8, 8, 8);
    box_grid->setHorizontalSpacing(7);
    box_grid->setVerticalSpacing(6);
    const int entry_width = QFontMetrics(group.box->font()).horizontalAdvance(QLatin1Char('0')) * 27;
    for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i) {
        // Two fields share a row, each taking a label column and an entry column. Field 4 gives
        // row 2 and column 0, so its entry is in column 1; field 5 gives row 2 and column 2, with
        // its entry in column 3.
        const int row = static_cast<int>(i / 2);
        const int column = (i % 2 == 0) ? 0 : 2;
        auto* label = new QLabel(label_of(AUTHORIZED_FIELD_SPECS[i]) + QLatin1Char(':'), group.box);
        if (column == 2) label->setContentsMargins(14, 0, 0, 0);
        auto* field = new QLineEdit(group.box);
        field->setObjectName(
            QString::fromLatin1(AUTHORIZED_FIELD_SPECS[i].name.data(),
                                static_cast<qsizetype>(AUTHORIZED_FIELD_SPECS[i].name.size())));
        field->setMinimumWidth(entry_width);
        box_grid->addWidget(label, row, column);
        box_grid->addWidget(field, row, column + 1);
        group.fields[i] = field;
    }
    box_grid->setColumnStretch(1, 1);
    box_grid->setColumnStretch(3, 1);
    group.remove_button = new QPushButton(QStringLiteral("Αφαίρεση"), group.box);
    // Push buttons in a Qt dialog are auto-default unless told otherwise, and Enter could then
    // press this one and remove a person.
    group.remove_button->setAutoDefault(false);
    // The click carries the box and not its position, because positions shift when an earlier
    // person is removed.
    QGroupBox* box = group.box;
    connect(group.remove_button, &QPushButton::clicked, this,
            [this, box] { _remove_authorized_person(box); });
    // Row 3 is free for up to six fields, as field 5 ends in row 2. An eighth field would land in
    // this same cell, so the button must move if the specs grow.
    box_grid->addWidget(group.remove_button, 3, 3, Qt::AlignRight);
    box_grid->setRowMinimumHeight(3, 0);

    groups_layout_->addWidget(group.box);
    // The group is copied, but it holds only pointers; the widgets themselves belong to their Qt
    // parents.
    groups_.push_back(group);
    _layout_authorized_groups();
    _update_add_person_button();
    // The first person is added while the dialog is still being built, so focus moves only for
    // those added later.
    if (person_count() > 1) group.fields.front()->setFocus();
    _resize_after_people_change();
}

void AuthorizationDialog::_remove_authorized_person(QGroupBox* group) {
    // One person always remains, which keeps the first box in place.
    if (person_count() <= 1) return;
    const auto found = std::find_if(groups_.begin(), groups_.end(),
                                    [group](const PersonGroup& g) { return g.box == group; });
    if (found == groups_.end()) return;
    // The box lives on until the event loop deletes it, so it is taken out of the layout and
    // hidden now, or it would stay visible for a moment. The erase comes last because `found` is
    // not valid after it.
    groups_layout_->removeWidget(found->box);
    found->box->hide();
    // Later: the box holds the button whose click got us here.
    found->box->deleteLater();
    groups_.erase(found);
    _layout_authorized_groups();
    _update_add_person_button();
    _resize_after_people_change();
}

// Numbers the boxes from 1 in their order; every box but the first can be removed.
void AuthorizationDialog::_layout_authorized_groups() {
    // After the second of three persons is removed, the former third is at index 1 and gets the
    // title number 2.
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        groups_[i].box->setTitle(QStringLiteral("Εξουσιοδοτούμενος %1").arg(i + 1));
        groups_[i].remove_button->setVisible(i > 0);
    }
}

void AuthorizationDialog::_update_add_person_button() {
    add_button_->setEnabled(person_count() < MAX_AUTHORIZED_PERSONS);
}

// Once the new layout has settled, the dialog takes its natural size again.
void AuthorizationDialog::_resize_after_people_change() {
    // With `this` as context, the call is dropped if the dialog is destroyed first. The layout is
    // activated before the resize so that adjustSize() works from the new set of boxes.
    QTimer::singleShot(0, this, [this] {
        layout()->activate();
        adjustSize();
    });
}

// An unknown name gives null, whatever the index. With a known name, an index outside the list
// makes at() throw, a negative one included, since it converts to a huge unsigned number.
QLineEdit* AuthorizationDialog::person_field(int index, std::string_view name) const {
    for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i) {
        if (AUTHORIZED_FIELD_SPECS[i].name == name)
            return groups_.at(static_cast<std::size_t>(index)).fields[i];
    }
    return nullptr;
}

std::vector<AuthorizedPerson> AuthorizationDialog::_authorized_values() const {
    std::vector<AuthorizedPerson> persons;
    for (const PersonGroup& group : groups_) {
        AuthorizedPerson person;
        // Fields and values share the order of the specs, so position i means the same in both.
        // Trimming here makes a field of blanks count as empty in validate().
        for (std::size_t i = 0; i < person.size(); ++i) person[i] = group.fields[i]->text().trimmed();
        persons.push_back(person);
    }
    return persons;
}

// Stops at the first problem, so the user sees one message at a time: persons in order, then the
// text. For each person the missing fields are gathered into one message, and the digit check runs
// only when none is missing, so an empty tax number is reported as missing and not as invalid.
bool AuthorizationDialog::validate() {
    const std::vector<AuthorizedPerson> persons = _authorized_values();
    for (std::size_t index = 0; index < persons.size(); ++index) {
        QStringList missing;
        for (std::size_t i = 0; i < AUTHORIZED_FIELD_SPECS.size(); ++i) {
            if (persons[index][i].isEmpty()) missing << label_of(AUTHORIZED_FIELD_SPECS[i]);
        }
        if (!missing.isEmpty()) {
            return refuse(QStringLiteral("Λείπουν στοιχεία"),
                          QStringLiteral("Στον εξουσιοδοτούμενο %1 συμπληρώστε: %2.")
                              .arg(index + 1)
                              .arg(missing.join(QStringLiteral(", "))));
        }
        if (!is_nine_digits(persons[index][TAX_ID_FIELD])) {
            return refuse(QStringLiteral("Μη έγκυρο ΑΦΜ"),
                          QStringLiteral("Το ΑΦΜ του εξουσιοδοτούμενου %1 πρέπει να αποτελείται από 9 ψηφία.")
                              .arg(index + 1));
        }
    }
    const QString text = text_field_->toPlainText();
    if (text.trimmed().isEmpty())
        return refuse(QStringLiteral("Λείπει κείμενο"),
                      QStringLiteral("Συμπληρώστε το κείμενο της εξουσιοδότησης."));
    // A text of exactly the maximum length is accepted.
    if (visible_length(text) > MAX_DOCUMENT_TEXT_LENGTH)
        return refuse(QStringLiteral("Πολύ μεγάλο κείμενο"),
                      QStringLiteral("Μειώστε το κείμενο της εξουσιοδότησης."));
    return true;
}

void AuthorizationDialog::apply() {
    result_ = AuthorizationValues{_authorized_values(), text_field_->toPlainText().trimmed()};
}

}  // namespace pelora
