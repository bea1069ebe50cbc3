#pragma once
// AuthorizationDialog, "Νέα Εξουσιοδότηση": one to three authorized persons,
// each a numbered box of six fields, and the authorization text. The issuer's
// details come from the selected profile.
#include <QPointer>
#include <QString>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "gui/document_form_dialog.h"
#include "profiles/credential_profile.h"

class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace pelora {

inline constexpr int MAX_AUTHORIZED_PERSONS = 3;

// One person's values in the order of AUTHORIZED_FIELD_SPECS, outer white space removed.
using AuthorizedPerson = std::array<QString, AUTHORIZED_FIELD_SPECS.size()>;

struct AuthorizationValues {
    std::vector<AuthorizedPerson> persons;
    QString text;
};

class AuthorizationDialog : public DocumentFormDialog {
    Q_OBJECT
public:
    AuthorizationDialog(QWidget* parent, DialogService& dialogs);

    void _add_authorized_person();
    void _remove_authorized_person(QGroupBox* group);
    std::vector<AuthorizedPerson> _authorized_values() const;

    int person_count() const { return static_cast<int>(groups_.size()); }
    QGroupBox* person_box(int index) const { return groups_.at(index).box; }
    // The field of AUTHORIZED_FIELD_SPECS named `name` of the person at `index` (from 0), or nullptr.
    QLineEdit* person_field(int index, std::string_view name) const;
    // Nothing for the first person.
    QPushButton* remove_button(int index) const { return groups_.at(index).remove_button; }
    QPushButton* add_button() const { return add_button_; }
    QPlainTextEdit* text_field() const { return text_field_; }
    const std::optional<AuthorizationValues>& values() const { return result_; }

protected:
    bool validate() override;
    void apply() override;

private:
    struct PersonGroup {
        QGroupBox* box = nullptr;
        std::array<QLineEdit*, AUTHORIZED_FIELD_SPECS.size()> fields{};
        QPushButton* remove_button = nullptr;
    };

    QWidget* body();
    void _layout_authorized_groups();
    void _update_add_person_button();
    void _resize_after_people_change();

    std::vector<PersonGroup> groups_;
    QWidget* groups_container_ = nullptr;
    QVBoxLayout* groups_layout_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPlainTextEdit* text_field_ = nullptr;
    std::optional<AuthorizationValues> result_;
};

}  // namespace pelora
