/*
 * Edits one sign-in profile in a dialog with two tabs: the account, and the owner details, whose
 * fields are laid out, filled and read back by walking OWNER_FIELD_SPECS. OK leads to try_accept,
 * which collects the fields, stops at the first problem with a message and leaves the dialog open.
 * Only when all checks pass is result_ set and the dialog accepted; take_result then hands the
 * values over once. The old password never appears in its field but is held in existing_password_,
 * and the destructors wipe the password copies that their objects own.
 */
#include "gui/credential_profile_dialog.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/text.h"
#include "gui/dialog_service.h"
#include "gui/qt_text.h"
#include "gui/readable_colour.h"
#include "platform/secure_memory.h"

namespace pelora {

namespace {

const QColor GREY_NOTE_COLOUR(0x4b, 0x55, 0x63);
const QString MASKED_FIELD_STYLE = QStringLiteral("QLineEdit { lineedit-password-character: 9679; }");
constexpr int TAB_MARGIN = 12;
// Rows in each of the two groups on the owner tab.
constexpr std::size_t OWNER_COLUMN_SIZE = 7;
constexpr int TAX_ID_DIGITS = 9;

// The empty text has to be refused explicitly, since all_of is true for an empty range. Digits of
// other scripts fail, being multi-byte in UTF-8.
bool all_ascii_digits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The width is a minimum measured in average characters of the field's font; it does not limit how
// much can be typed.
QLineEdit* field_of_width(QWidget* parent, int characters) {
    auto* field = new QLineEdit(parent);
    field->setMinimumWidth(field->fontMetrics().averageCharWidth() * characters);
    return field;
}

// A trimmed field value; the password is taken through password_text instead.
std::string trimmed(const QLineEdit* field) { return trim(field->text().toStdString()); }

}  // namespace

// Also covers the local copy in try_accept, which is destroyed on every refusal.
EditedProfile::~EditedProfile() { secure_wipe(password); }

// Takes day/month/year with exactly two slashes. "1/2/1990" is valid as 1 February; "1/2/90" fails
// on the year's length, and "31/04/1990" passes the digit checks but is no calendar date.
bool is_valid_birth_date(const std::string& text) {
    const auto first = text.find('/');
    if (first == std::string::npos) return false;
    const auto second = text.find('/', first + 1);
    if (second == std::string::npos || text.find('/', second + 1) != std::string::npos) return false;
    const std::string day = text.substr(0, first);
    const std::string month = text.substr(first + 1, second - first - 1);
    const std::string year = text.substr(second + 1);
    // These checks must come before std::stoi, which throws on text without digits and on numbers
    // too large for an int.
    if (!all_ascii_digits(day) || day.size() > 2 || !all_ascii_digits(month) || month.size() > 2 ||
        !all_ascii_digits(year) || year.size() != 4) {
        return false;
    }
    return QDate::isValid(std::stoi(year), std::stoi(month), std::stoi(day));
}

CredentialProfileDialog::CredentialProfileDialog(QWidget* parent, const QString& title,
                                                 const CredentialProfile* profile, DialogService& dialogs,
                                                 ProfileEditorTab tab)
    : QDialog(parent), dialogs_(dialogs) {
    setObjectName(QStringLiteral("credential_profile_dialog"));
    setWindowTitle(title);
    setModal(true);
    // Whether this is set, not what it contains, tells try_accept that the password may be left
    // empty. Without a profile it stays unset and a password must be typed.
    if (profile != nullptr) existing_password_ = profile->password;

    auto* tabs = new QTabWidget(this);
    tabs_ = tabs;

    auto* sign_in = new QWidget(tabs);
    auto* sign_in_layout = new QGridLayout(sign_in);
    sign_in_layout->setContentsMargins(TAB_MARGIN, TAB_MARGIN, TAB_MARGIN, TAB_MARGIN);
    label_field_ = field_of_width(sign_in, 46);
    username_field_ = field_of_width(sign_in, 46);
    password_field_ = field_of_width(sign_in, 46);
    label_field_->setObjectName(QStringLiteral("profile_label_field"));
    username_field_->setObjectName(QStringLiteral("profile_username_field"));
    password_field_->setObjectName(QStringLiteral("profile_password_field"));
    password_field_->setEchoMode(QLineEdit::Password);
    password_field_->setStyleSheet(MASKED_FIELD_STYLE);
    const std::array<std::pair<const char*, QLineEdit*>, 3> sign_in_rows{{
        {"Ονοματεπώνυμο / Επωνυμία προφίλ:", label_field_},
        {"Χρήστης Taxisnet:", username_field_},
        {"Κωδικός Taxisnet:", password_field_},
    }};
    int row = 0;
    // The counter runs on after the loop: the three fields take rows 0 to 2, and the note for an
    // existing profile takes row 3.
    for (const auto& [caption, field] : sign_in_rows) {
        sign_in_layout->addWidget(new QLabel(QString::fromUtf8(caption), sign_in), row, 0, Qt::AlignLeft);
        sign_in_layout->addWidget(field, row++, 1);
    }
    if (profile != nullptr) {
        label_field_->setText(q(profile->label));
        username_field_->setText(q(profile->username));
        auto* keep_note =
            new QLabel(QStringLiteral("Αφήστε τον κωδικό κενό για να διατηρηθεί ο υπάρχων."), sign_in);
        keep_note->setStyleSheet(readable_colour_style(keep_note, GREY_NOTE_COLOUR));
        sign_in_layout->addWidget(keep_note, row++, 0, 1, 2);
    }
    // An empty row below the last one takes the spare height, so the fields stay together at the
    // top.
    sign_in_layout->setRowStretch(row, 1);
    tabs->addTab(sign_in, QStringLiteral("Σύνδεση Taxisnet"));

    auto* details = new QWidget(tabs);
    auto* details_layout = new QGridLayout(details);
    details_layout->setContentsMargins(TAB_MARGIN, TAB_MARGIN, TAB_MARGIN, TAB_MARGIN);
    auto* note =
        new QLabel(QStringLiteral("Τα στοιχεία αυτά συμπληρώνονται μία φορά και χρησιμοποιούνται μόνο στα "
                                  "PDF που δημιουργείτε. Το email είναι προαιρετικό."),
                   details);
    note->setStyleSheet(readable_colour_style(note, GREY_NOTE_COLOUR));
    note->setWordWrap(true);
    note->setMaximumWidth(760);
    details_layout->addWidget(note, 0, 0, 1, 5);
    // Two groups side by side, 18 pixels apart: first name to identity number,
    // then tax number to e-mail. Field columns take the extra width.
    details_layout->setColumnMinimumWidth(2, 18);
    details_layout->setColumnStretch(1, 1);
    details_layout->setColumnStretch(4, 1);
    // Row 0 holds the note. Fields 0 to 6 go to rows 1 to 7 in columns 0 and 1, and field 7 starts
    // again at row 1 in columns 3 and 4. There is room for 14 fields; a fifteenth would land on
    // the cells of field 7.
    for (std::size_t i = 0; i < OWNER_FIELD_SPECS.size(); ++i) {
        const auto& owner_field = OWNER_FIELD_SPECS[i];
        const int column = i < OWNER_COLUMN_SIZE ? 0 : 3;
        const int field_row = 1 + static_cast<int>(i % OWNER_COLUMN_SIZE);
        auto* field = field_of_width(details, 32);
        field->setObjectName(QStringLiteral("owner_") +
                             QString::fromUtf8(owner_field.name.data(), owner_field.name.size()));
        // The member pointer in each entry serves both ways: it reads the profile here and fills
        // the result in try_accept.
        if (profile != nullptr) field->setText(q(profile->owner.*owner_field.member));
        owner_fields_[i] = field;
        details_layout->addWidget(new QLabel(QString::fromUtf8(owner_field.label.data(),
                                                               static_cast<int>(owner_field.label.size())) +
                                                 QStringLiteral(":"),
                                             details),
                                  field_row, column, Qt::AlignLeft);
        details_layout->addWidget(field, field_row, column + 1);
    }
    details_layout->setRowStretch(1 + OWNER_COLUMN_SIZE, 1);
    tabs->addTab(details, QStringLiteral("Στοιχεία για έγγραφα"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Άκυρο"));
    // Goes to try_accept and not straight to accept, so that OK can be refused.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { try_accept(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    // Only the starting point: show_owner_details moves the focus when the caller asks for the
    // other tab.
    label_field_->setFocus();
    if (tab == ProfileEditorTab::owner_details) show_owner_details();
}

void CredentialProfileDialog::show_owner_details() {
    // Index 1 depends on the order of the addTab calls in the constructor.
    tabs_->setCurrentIndex(1);
    // The first blank field in the order of REQUIRED_OWNER_FIELDS gets the focus; a name without a
    // field is skipped. When none is blank, the first owner field gets it.
    for (std::string_view name : REQUIRED_OWNER_FIELDS) {
        QLineEdit* field = owner_field(name);
        if (field != nullptr && field->text().trimmed().isEmpty()) {
            field->setFocus();
            return;
        }
    }
    if (QLineEdit* first = owner_fields_.front()) first->setFocus();
}

CredentialProfileDialog::~CredentialProfileDialog() {
    if (existing_password_) secure_wipe(*existing_password_);
}

// Compares names exactly and gives nullptr for an unknown one. owner_fields_ has the same order as
// OWNER_FIELD_SPECS, so one index serves both.
QLineEdit* CredentialProfileDialog::owner_field(std::string_view name) const {
    for (std::size_t i = 0; i < OWNER_FIELD_SPECS.size(); ++i) {
        if (OWNER_FIELD_SPECS[i].name == name) return owner_fields_[i];
    }
    return nullptr;
}

void CredentialProfileDialog::try_accept() {
    EditedProfile values;
    values.label = trimmed(label_field_);
    values.username = trimmed(username_field_);
    // Taken untrimmed, unlike the other fields, because spaces may be part of a password.
    values.password = password_field_->text().toStdString();
    for (std::size_t i = 0; i < OWNER_FIELD_SPECS.size(); ++i)
        values.owner.*OWNER_FIELD_SPECS[i].member = trimmed(owner_fields_[i]);

    // Returns nothing, so `return refuse(...)` shows the message and leaves try_accept in one
    // statement. The fields keep what was typed.
    auto refuse = [this](const char* title, const char* message) {
        dialogs_.error(this, QString::fromUtf8(title), QString::fromUtf8(message));
    };
    if (values.label.empty()) return refuse("Λείπει ονομασία", "Συμπληρώστε ονοματεπώνυμο ή επωνυμία.");
    if (values.username.empty()) return refuse("Λείπει χρήστης", "Συμπληρώστε τον χρήστη Taxisnet.");
    if (values.password.empty() && !existing_password_)
        return refuse("Λείπει κωδικός", "Συμπληρώστε τον κωδικό Taxisnet.");
    // Measures only what was typed: a kept password is filled in further down and not checked
    // against the limit.
    if (code_point_length(values.label) > MAX_PROFILE_LABEL_LENGTH ||
        code_point_length(values.username) > MAX_PROFILE_USERNAME_LENGTH ||
        code_point_length(values.password) > MAX_PROFILE_PASSWORD_LENGTH) {
        return refuse("Πολύ μεγάλο κείμενο", "Ελέγξτε τα στοιχεία του προφίλ.");
    }
    // May be left empty. Otherwise it must be nine ASCII digits, kept as text so that leading
    // zeros survive, as in "012345678". No check digit is verified.
    const std::string& tax_id = values.owner.tax_id;
    if (!tax_id.empty() && !(all_ascii_digits(tax_id) && tax_id.size() == TAX_ID_DIGITS))
        return refuse("Μη έγκυρο ΑΦΜ", "Το ΑΦΜ του εκδότη πρέπει να αποτελείται από 9 ψηφία.");
    if (!values.owner.birth_date.empty() && !is_valid_birth_date(values.owner.birth_date))
        return refuse("Μη έγκυρη ημερομηνία", "Η ημερομηνία γέννησης πρέπει να είναι της μορφής ΗΗ/ΜΜ/ΕΕΕΕ.");

    // The dereference relies on the earlier check, which lets an empty password through only when
    // there is an existing one.
    if (values.password.empty()) values.password = *existing_password_;
    // Set before accept(), so the values are in place when the dialog closes as accepted.
    result_ = std::move(values);
    accept();
}

std::optional<EditedProfile> CredentialProfileDialog::take_result() {
    if (result() != QDialog::Accepted) return std::nullopt;
    // Empties result_ while returning it, so a second call gives nothing and the dialog keeps no
    // result behind.
    return std::exchange(result_, std::nullopt);
}

}  // namespace pelora
