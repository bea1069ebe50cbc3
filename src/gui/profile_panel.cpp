#include "gui/profile_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/grid_rows.h"
#include "platform/secure_memory.h"

namespace pelora {

StoredCredentials::~StoredCredentials() { secure_wipe(password); }

ProfilePanel::ProfilePanel(DialogService& dialogs, QWidget* window) : QObject(window), dialogs_(dialogs), window_(window) {}

void ProfilePanel::build_rows(QWidget* content, GridRows& rows) {
    QGridLayout* grid = rows.grid();

    fill_check_ = new QCheckBox(QStringLiteral("Να συμπληρώσει η εφαρμογή τους κωδικούς Taxisnet"), content);
    fill_check_->setObjectName(QStringLiteral("fill_credentials_check"));
    fill_check_->setChecked(true);
    grid->addWidget(fill_check_, rows.next(), 0, 1, 3, Qt::AlignLeft);
    connect(fill_check_, &QCheckBox::toggled, this, [this] { _toggle_credentials(); });

    int row = rows.next(12);
    grid->addWidget(new QLabel(QStringLiteral("Αναζήτηση προφίλ"), content), row, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* search_box = new QVBoxLayout();
    search_box->setSpacing(3);
    auto* search_line = new QHBoxLayout();
    search_line->setSpacing(8);
    search_field_ = new QLineEdit(content);
    search_field_->setObjectName(QStringLiteral("profile_search_field"));
    clear_search_button_ = new QPushButton(QStringLiteral("Καθαρισμός"), content);
    search_line->addWidget(search_field_, 1);
    search_line->addWidget(clear_search_button_);
    search_box->addLayout(search_line);
    search_hint_ = new QLabel(QStringLiteral("Όνομα, επωνυμία, ΑΦΜ ή χρήστης Taxisnet"), content);
    search_hint_->setObjectName(QStringLiteral("profile_search_hint"));
    search_hint_->setStyleSheet(QStringLiteral("color: #4b5563;"));
    search_box->addWidget(search_hint_);
    grid->addLayout(search_box, row, 1, 1, 2);
    connect(search_field_, &QLineEdit::textChanged, this, [this] { _filter_profiles(); });
    connect(clear_search_button_, &QPushButton::clicked, search_field_, &QLineEdit::clear);

    row = rows.next(10);
    grid->addWidget(new QLabel(QStringLiteral("Προφίλ Taxisnet"), content), row, 0, Qt::AlignLeft);
    profile_combo_ = new QComboBox(content);
    profile_combo_->setObjectName(QStringLiteral("profile_combo"));
    profile_combo_->addItem(QString::fromUtf8(NO_PROFILE_LABEL));
    grid->addWidget(profile_combo_, row, 1);
    auto* profile_buttons = new QHBoxLayout();
    profile_buttons->setSpacing(6);
    new_button_ = new QPushButton(QStringLiteral("Νέο…"), content);
    edit_button_ = new QPushButton(QStringLiteral("Επεξεργασία…"), content);
    delete_button_ = new QPushButton(QStringLiteral("Διαγραφή"), content);
    new_button_->setObjectName(QStringLiteral("new_profile_button"));
    edit_button_->setObjectName(QStringLiteral("edit_profile_button"));
    delete_button_->setObjectName(QStringLiteral("delete_profile_button"));
    for (QPushButton* button : {new_button_, edit_button_, delete_button_}) profile_buttons->addWidget(button);
    profile_buttons->addStretch(1);
    grid->addLayout(profile_buttons, row, 2);

    row = rows.next(10);
    grid->addWidget(new QLabel(QStringLiteral("Χρήστης"), content), row, 0, Qt::AlignLeft);
    username_field_ = new QLineEdit(content);
    username_field_->setObjectName(QStringLiteral("username_field"));
    grid->addWidget(username_field_, row, 1, 1, 2);

    row = rows.next(10);
    grid->addWidget(new QLabel(QStringLiteral("Κωδικός"), content), row, 0, Qt::AlignLeft);
    password_field_ = new QLineEdit(content);
    password_field_->setObjectName(QStringLiteral("password_field"));
    password_field_->setEchoMode(QLineEdit::Password);
    password_field_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));
    grid->addWidget(password_field_, row, 1, 1, 2);

    remember_check_ = new QCheckBox(QStringLiteral("Αποθήκευση με κρυπτογράφηση Windows"), content);
    remember_check_->setObjectName(QStringLiteral("remember_credentials_check"));
    remember_check_->setChecked(true);
    delete_all_button_ = new QPushButton(QStringLiteral("Διαγραφή όλων των προφίλ"), content);
    delete_all_button_->setObjectName(QStringLiteral("delete_all_profiles_button"));
    edit_button_->setEnabled(false);
    delete_button_->setEnabled(false);
    delete_all_button_->setEnabled(false);
}

bool ProfilePanel::fill_credentials() const { return fill_check_->isChecked(); }
bool ProfilePanel::remember_credentials() const { return remember_check_->isChecked(); }
QString ProfilePanel::username_text() const { return username_field_->text(); }
QString ProfilePanel::password_text() const { return password_field_->text(); }
void ProfilePanel::clear_password() { password_field_->clear(); }

std::optional<StoredCredentials> ProfilePanel::_profile_by_id(const std::optional<std::string>& profile_id) {
    if (!profile_id) return std::nullopt;
    return std::nullopt;  // no profile store in this build
}

std::optional<StoredCredentials> ProfilePanel::selected_profile_credentials() {
    return _profile_by_id(selected_profile_id_);
}

bool ProfilePanel::_save_current_credentials_to_profile(const std::string& /*username*/,
                                                        const std::string& /*password*/) {
    return true;
}

void ProfilePanel::_load_saved_credentials() { _refresh_profile_controls(std::nullopt); }

void ProfilePanel::_refresh_profile_controls(const std::optional<std::string>& select_profile_id) {
    // Only the "no profile" entry exists, so nothing can be selected.
    (void)select_profile_id;
    selected_profile_id_.reset();
    profile_combo_->clear();
    profile_combo_->addItem(QString::fromUtf8(NO_PROFILE_LABEL));
    profile_combo_->setCurrentIndex(0);
    if (auto stored = _profile_by_id(selected_profile_id_)) {
        username_field_->setText(QString::fromStdString(stored->username));
        password_field_->setText(QString::fromStdString(stored->password));
    } else {
        username_field_->clear();
        password_field_->clear();
    }
    const bool fill = fill_credentials();
    const bool selected = selected_profile_id_.has_value();
    edit_button_->setEnabled(fill && selected);
    delete_button_->setEnabled(fill && selected);
    new_button_->setEnabled(fill);
    delete_all_button_->setEnabled(false);  // no profile stored
    Q_EMIT profile_controls_changed(fill, selected);
}

void ProfilePanel::_filter_profiles() { _refresh_profile_controls(selected_profile_id_); }

void ProfilePanel::_toggle_credentials() {
    const bool fill = fill_credentials();
    for (QWidget* widget : std::initializer_list<QWidget*>{username_field_, password_field_, remember_check_,
                                                           search_field_, clear_search_button_, new_button_,
                                                           profile_combo_}) {
        widget->setEnabled(fill);
    }
    _refresh_profile_controls(selected_profile_id_);
}

}  // namespace pelora
