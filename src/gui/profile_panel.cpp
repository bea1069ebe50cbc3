/*
 * Runs the profile part of the window: it searches the database, fills the selector and the
 * sign-in fields, and keeps the buttons in step with selection, limit and backup jobs. Stored
 * changes go through _refresh_profile_controls, which searches on the calling thread, while typing
 * searches on a worker thread; both end in show_search_outcome, which rebuilds the list. A
 * generation number tells a late worker answer from a current one. The selection is kept as a
 * profile id, and while a backup job is busy, writes are queued and carried out when it ends.
 */
#include "gui/profile_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/background_worker.h"
#include "gui/damaged_files.h"
#include "gui/dialog_service.h"
#include "gui/field_labels.h"
#include "gui/grid_rows.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_error_text.h"
#include "gui/profile_ranking.h"
#include "gui/qt_text.h"
#include "gui/readable_colour.h"
#include "platform/secure_memory.h"
#include "profiles/credential_files.h"
#include "profiles/large_profile_database.h"

namespace pelora {

// The window is the QObject parent and so deletes the panel. The database is shared, since worker
// threads hold it too and may finish after the panel is gone.
ProfilePanel::ProfilePanel(std::shared_ptr<const EncryptedProfileDatabase> database, DialogService& dialogs,
                           PeloraHelperApp& window)
    : QObject(&window), database_(std::move(database)), dialogs_(dialogs), window_(window) {}

ProfilePanel::~ProfilePanel() {
    // The start-up preparation opens the database (its WAL and shared-memory
    // files) on its own thread: it ends before whatever closed the window
    // moves or deletes the folder (a practice session's, a test's).
    if (search_prepared_.valid()) search_prepared_.wait();
    wipe_passwords(credential_profiles_);
    for (HeldCredentials& held : deferred_saves_) secure_wipe(held.profile.password);
}

// Creates the widgets and connects them; the other methods use these pointers unchecked, so this
// must run before them. Rows are requested from top to bottom, as each call to rows.next takes the
// following one.
void ProfilePanel::build_rows(QWidget* content, GridRows& rows) {
    QGridLayout* grid = rows.grid();

    fill_check_ = new QCheckBox(QStringLiteral("Να συμπληρώσει η εφαρμογή τους κωδικούς Taxisnet"), content);
    fill_check_->setObjectName(QStringLiteral("fill_credentials_check"));
    // Checked before the connection below is made. The other way round, the toggle would run
    // _toggle_credentials while the search field and the selector do not exist yet.
    fill_check_->setChecked(true);
    grid->addWidget(fill_check_, rows.next(), 0, 1, 3, Qt::AlignLeft);
    connect(fill_check_, &QCheckBox::toggled, this, [this] { _toggle_credentials(); });

    int row = rows.next(12);
    auto* search_caption = new QLabel(QStringLiteral("Αναζήτηση προφίλ"), content);
    grid->addWidget(search_caption, row, 0, Qt::AlignLeft | Qt::AlignTop);
    auto* search_box = new QVBoxLayout();
    search_box->setSpacing(3);
    auto* search_line = new QHBoxLayout();
    search_line->setSpacing(8);
    search_field_ = new QLineEdit(content);
    search_field_->setObjectName(QStringLiteral("profile_search_field"));
    name_field_by(search_caption, search_field_);
    clear_search_button_ = new QPushButton(QStringLiteral("Καθαρισμός"), content);
    clear_search_button_->setObjectName(QStringLiteral("clear_profile_search_button"));
    search_line->addWidget(search_field_, 1);
    search_line->addWidget(clear_search_button_);
    search_box->addLayout(search_line);
    // The hint line under the search field shows the number of stored profiles.
    total_line_ = new QLabel(QStringLiteral("Προφίλ στη βάση: 0"), content);
    total_line_->setObjectName(QStringLiteral("profile_total_line"));
    total_line_->setStyleSheet(readable_colour_style(total_line_, QColor(0x15, 0x3a, 0x63)));
    total_line_->setFont(QFont(QStringLiteral("Segoe UI"), 9, QFont::Bold));
    search_box->addWidget(total_line_);
    search_note_ = new QLabel(content);
    search_note_->setObjectName(QStringLiteral("profile_search_note"));
    // The note comes and goes as keys are typed: its line stays reserved, so
    // the selector below never moves under the pointer, and a long profile
    // name neither wraps onto a second line nor widens the window (the
    // whole note is its tooltip).
    QSizePolicy note_policy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    note_policy.setRetainSizeWhenHidden(true);
    search_note_->setSizePolicy(note_policy);
    search_note_->setMinimumHeight(search_note_->fontMetrics().height());
    search_note_->setVisible(false);
    search_box->addWidget(search_note_);
    // Enter chooses the first profile shown, Down moves into the list, Escape empties the search.
    search_field_->installEventFilter(this);
    grid->addLayout(search_box, row, 1, 1, 2);
    connect(search_field_, &QLineEdit::textChanged, this, [this] { _filter_profiles(); });
    // Clears through the ordinary textChanged signal, so the button starts a typed search for the
    // empty text, unlike clear_search_text, which stays silent.
    connect(clear_search_button_, &QPushButton::clicked, search_field_, &QLineEdit::clear);

    row = rows.next(10);
    auto* profile_caption = new QLabel(QStringLiteral("Προφίλ Taxisnet"), content);
    grid->addWidget(profile_caption, row, 0, Qt::AlignLeft);
    profile_combo_ = new QComboBox(content);
    profile_combo_->setObjectName(QStringLiteral("profile_combo"));
    name_field_by(profile_caption, profile_combo_);
    profile_combo_->addItem(QString::fromUtf8(NO_PROFILE_LABEL));
    grid->addWidget(profile_combo_, row, 1);
    // Activated fires for a choice by the user, even of the entry already shown, and not when code
    // sets the index. Rebuilding the list therefore never counts as choosing a profile.
    connect(profile_combo_, &QComboBox::activated, this,
            [this](int index) { _profile_selected(profile_combo_->itemText(index)); });
    auto* profile_buttons = new QHBoxLayout();
    profile_buttons->setSpacing(6);
    new_button_ = new QPushButton(QStringLiteral("Νέο…"), content);
    edit_button_ = new QPushButton(QStringLiteral("Επεξεργασία…"), content);
    delete_button_ = new QPushButton(QStringLiteral("Διαγραφή"), content);
    new_button_->setObjectName(QStringLiteral("new_profile_button"));
    edit_button_->setObjectName(QStringLiteral("edit_profile_button"));
    delete_button_->setObjectName(QStringLiteral("delete_profile_button"));
    connect(new_button_, &QPushButton::clicked, this, [this] { _new_credential_profile(); });
    connect(edit_button_, &QPushButton::clicked, this, [this] { _edit_credential_profile(); });
    connect(delete_button_, &QPushButton::clicked, this, [this] { _delete_selected_profile(); });
    for (QPushButton* button : {new_button_, edit_button_, delete_button_})
        profile_buttons->addWidget(button);
    profile_buttons->addStretch(1);
    grid->addLayout(profile_buttons, row, 2);

    row = rows.next(10);
    auto* username_caption = new QLabel(QStringLiteral("Χρήστης"), content);
    grid->addWidget(username_caption, row, 0, Qt::AlignLeft);
    username_field_ = new QLineEdit(content);
    username_field_->setObjectName(QStringLiteral("username_field"));
    name_field_by(username_caption, username_field_);
    grid->addWidget(username_field_, row, 1, 1, 2);

    row = rows.next(10);
    auto* password_caption = new QLabel(QStringLiteral("Κωδικός"), content);
    grid->addWidget(password_caption, row, 0, Qt::AlignLeft);
    password_field_ = new QLineEdit(content);
    password_field_->setObjectName(QStringLiteral("password_field"));
    name_field_by(password_caption, password_field_);
    password_field_->setEchoMode(QLineEdit::Password);
    password_field_->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 9679; }"));
    grid->addWidget(password_field_, row, 1, 1, 2);

    remember_check_ = new QCheckBox(QStringLiteral("Αποθήκευση με κρυπτογράφηση Windows"), content);
    remember_check_->setObjectName(QStringLiteral("remember_credentials_check"));
    remember_check_->setChecked(true);
    delete_all_button_ = new QPushButton(QStringLiteral("Διαγραφή όλων των προφίλ"), content);
    delete_all_button_->setObjectName(QStringLiteral("delete_all_profiles_button"));
    connect(delete_all_button_, &QPushButton::clicked, this, [this] { _delete_saved_credentials(); });
    // These stay off until the first refresh has read the selection and the total, from which
    // set_control_states decides.
    edit_button_->setEnabled(false);
    delete_button_->setEnabled(false);
    delete_all_button_->setEnabled(false);
}

bool ProfilePanel::fill_credentials() const { return fill_check_->isChecked(); }
bool ProfilePanel::remember_credentials() const { return remember_check_->isChecked(); }
QString ProfilePanel::username_text() const { return username_field_->text(); }
QString ProfilePanel::password_text() const { return password_field_->text(); }
void ProfilePanel::clear_password() { password_field_->clear(); }

// The status line holds only the latest message, so the text goes to the log as well.
void ProfilePanel::report(const QString& message) {
    window_.set_status(message);
    window_._append_log(message);
}

void ProfilePanel::clear_search_text() {
    // With the signal blocked no typed search starts. The caller has to refresh the list
    // afterwards, or it would still show the results of the old text.
    const QSignalBlocker quiet(search_field_);
    search_field_->clear();
}

// Failure and absence both come back as an empty optional; only a failure is also reported.
std::optional<CredentialProfile> ProfilePanel::_profile_by_id(const std::optional<std::string>& profile_id) {
    try {
        return database_->get(profile_id);
    } catch (const std::exception& failure) {
        report(q(profile_error_text(failure)));
        return std::nullopt;
    }
}

// Reads the profile from the database anew, so the caller gets the values stored now and not those
// in the displayed list.
std::optional<CredentialProfile> ProfilePanel::selected_profile() {
    return _profile_by_id(selected_profile_id_);
}

std::optional<EParavoloProfile> ProfilePanel::selected_person() {
    std::optional<CredentialProfile> profile = selected_profile();
    if (!profile) return std::nullopt;
    // The fee needs the person only; the password goes no further than here.
    secure_wipe(profile->password);
    const ProfileOwnerDetails& owner = profile->owner;
    return EParavoloProfile{profile->label, owner.tax_id, owner.last_name, owner.first_name,
                            owner.father_name};
}

// --- the selector ------------------------------------------------------------------------

QString ProfilePanel::profile_total_text() const {
    return QStringLiteral("Προφίλ στη βάση: %1 · Εμφανίζονται έως %2 αποτελέσματα")
        .arg(grouped_count(profile_total_))
        .arg(DEFAULT_SEARCH_RESULT_LIMIT);
}

void ProfilePanel::_update_profile_total() {
    // The count comes first: if it throws, neither the total nor its line has changed. The line
    // below is built from the stored total, so it has to follow.
    profile_total_ = database_->count();
    total_line_->setText(profile_total_text());
    Q_EMIT profile_total_changed(profile_total_);
}

// Uses only its arguments and no panel state, which lets the GUI thread and the worker share it.
// Failures come back as text inside the outcome, so nothing derived from std::exception has to
// cross between threads.
ProfilePanel::SearchOutcome ProfilePanel::search_database(
    const EncryptedProfileDatabase& database, const std::string& text,
    const std::optional<std::string>& select_profile_id) {
    SearchOutcome outcome;
    try {
        outcome.profiles = database.search(text, DEFAULT_SEARCH_RESULT_LIMIT);
        // Noted before the chosen profile may be appended. With three matches and a chosen profile
        // outside them, searched is 3 while the vector holds four, the extra one at position 3.
        outcome.searched = outcome.profiles.size();
        const auto listed = [&](const std::string& id) {
            return std::any_of(outcome.profiles.begin(), outcome.profiles.end(),
                               [&](const auto& profile) { return profile.profile_id == id; });
        };
        if (select_profile_id && !listed(*select_profile_id)) {
            // Fetched separately because the search is limited in text and number and may miss the
            // chosen profile. If it has been deleted meanwhile, nothing is appended and the
            // selection later falls back to none.
            if (auto extra = database.get(select_profile_id)) outcome.profiles.push_back(std::move(*extra));
        }
        // The ranking gives pointers, which are stored as positions: the pointer to the third
        // element becomes 2. Positions stay right when the outcome passes to the panel and its
        // vector changes owner.
        for (const CredentialProfile* profile : ranked_profiles(outcome.profiles, text, outcome.searched))
            outcome.ranked.push_back(static_cast<std::size_t>(profile - outcome.profiles.data()));
    } catch (const std::exception& failure) {
        // Passwords are wiped before clear, which would only release their memory.
        wipe_passwords(outcome.profiles);
        outcome.profiles.clear();
        outcome.searched = 0;
        outcome.ranked.clear();
        outcome.failure = profile_error_text(failure);
    }
    return outcome;
}

// Searches and recounts on the calling thread, so when it returns the list, selection and buttons
// agree with the database. Code that stores or deletes calls it afterwards.
void ProfilePanel::_refresh_profile_controls(const std::optional<std::string>& select_profile,
                                             CredentialFields fields) {
    // A copy: callers pass selected_profile_id_ itself, which is reset later.
    const std::optional<std::string> select_profile_id = select_profile;
    ++search_generation_;  // a typed search still running answers too late
    const std::string search_text = search_field_->text().toStdString();
    SearchOutcome outcome = search_database(*database_, search_text, select_profile_id);
    if (!outcome.failure) {
        try {
            // The recount must precede the display below, whose last step compares this total with
            // the limit to set the New and Delete all buttons.
            _update_profile_total();
        } catch (const std::exception& failure) {
            // An outcome that holds only the error makes the display report it and list no
            // profiles, the same path as a failed search.
            outcome = SearchOutcome{};
            outcome.failure = profile_error_text(failure);
        }
    }
    show_search_outcome(std::move(outcome), search_text, select_profile_id, fields);
}

void ProfilePanel::_filter_profiles() {
    // Typing changes what is shown, not what is stored: the total stays, and
    // every action that stores or deletes refreshes with a recount of its own.
    ++search_generation_;
    // At most one typed search runs at a time. Keys pressed meanwhile only raise the generation,
    // and typed_search_done then starts a single search for the text as it stands.
    if (!typed_search_running_) start_typed_search();
}

// Widget text and selection are copied here, on the GUI thread, because the worker must not touch
// either. The generation copied along later shows whether the answer is still wanted.
void ProfilePanel::start_typed_search() {
    typed_search_running_ = true;
    const std::uint64_t generation = search_generation_;
    std::string text = search_field_->text().toStdString();
    QPointer<ProfilePanel> panel(this);
    start_background_worker(
        [database = database_, text = std::move(text), select = selected_profile_id_, generation, panel,
         prepared = search_prepared_]() {
            // Waits for the start-up preparation on the worker, so early typing does not freeze
            // the window.
            if (prepared.valid()) prepared.wait();
            auto outcome = std::make_shared<SearchOutcome>(search_database(*database, text, select));
            // Delivered through the application object, which outlives the panel;
            // the panel is looked at on the GUI thread only.
            QMetaObject::invokeMethod(
                qApp,
                [panel, generation, outcome, text] {
                    // The outcome sits behind a shared pointer so that the lambda, whose body is
                    // const, can still move the result out.
                    if (panel) panel->typed_search_done(generation, std::move(*outcome), text);
                },
                Qt::QueuedConnection);
        });
}

// Lets the database prepare its search on a worker before the user types. The future left in
// search_prepared_ is waited for by typed searches and by the destructor.
void ProfilePanel::prepare_typed_search() {
    auto prepared = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = prepared->get_future().share();
    try {
        start_background_worker([database = database_, prepared] {
            try {
                database->prepare_search();
            } catch (const std::exception&) {
                // the first typed search reports it
            }
            // Set after success and failure alike, so those waiting go on in both cases.
            prepared->set_value();
        });
    } catch (const std::exception&) {
        return;  // no thread: the first typed search reads it all itself
    }
    // Stored only once the thread has started. If it could not start, the future stays invalid and
    // the waits are skipped.
    search_prepared_ = std::move(ready);
}

void ProfilePanel::typed_search_done(std::uint64_t generation, SearchOutcome outcome,
                                     const std::string& search_text) {
    // Cleared before anything else, since the branch below may set it again by starting the next
    // search.
    typed_search_running_ = false;
    // For example, the first key starts generation 1 and two more raise it to 3. The answer for 1
    // is dropped and one search for all three letters follows, unless Enter has already shown that
    // text through a direct refresh.
    if (generation == search_generation_) {
        show_search_outcome(std::move(outcome), search_text, selected_profile_id_,
                            CredentialFields::keep_while_selected);
    } else if (search_field_->text().toStdString() != shown_search_text_) {
        start_typed_search();  // the keys typed meanwhile, searched together
    }
}

// Replaces the list, the selection and, where needed, the sign-in fields in one go on the GUI
// thread. A failed outcome carries no profiles, so the selector keeps just its first entry and
// nothing is selected.
void ProfilePanel::show_search_outcome(SearchOutcome outcome, const std::string& search_text,
                                       std::optional<std::string> select_profile_id,
                                       CredentialFields fields) {
    // Kept because the selection is reset below, and the comparison near the end decides whether
    // typed credentials survive.
    const std::optional<std::string> previous_selection = selected_profile_id_;
    // The list being replaced holds passwords, so it is wiped before the new vector takes its
    // place.
    wipe_passwords(credential_profiles_);
    credential_profiles_ = std::move(outcome.profiles);
    outcome.profiles.clear();
    if (outcome.failure) report(q(*outcome.failure));
    shown_search_text_ = search_text;

    std::vector<const CredentialProfile*> ranked;
    ranked.reserve(outcome.ranked.size() + 1);
    // These pointers refer into credential_profiles_, which must not grow or be replaced again
    // before this method ends.
    for (const std::size_t position : outcome.ranked) ranked.push_back(&credential_profiles_[position]);
    // A search never drops the chosen profile silently: it stays chosen, listed
    // last, and the line under the search says that the results do not hold it.
    const CredentialProfile* unlisted = nullptr;
    if (select_profile_id &&
        std::none_of(ranked.begin(), ranked.end(), [&](const CredentialProfile* profile) {
            return profile->profile_id == *select_profile_id;
        })) {
        for (const CredentialProfile& profile : credential_profiles_) {
            if (profile.profile_id == *select_profile_id) unlisted = &profile;
        }
        // The extra room reserved above is for this entry. Being last, it does not move the
        // matches, and Enter in the search field still picks the first of them.
        if (unlisted != nullptr) ranked.push_back(unlisted);
    }
    search_note_->setVisible(unlisted != nullptr);
    search_note_->setText(unlisted == nullptr
                              ? QString()
                              : QStringLiteral("Το επιλεγμένο προφίλ «%1» δεν είναι στα αποτελέσματα "
                                               "της αναζήτησης.")
                                    .arg(q(unlisted->label)));
    search_note_->setToolTip(search_note_->text());
    const auto texts = profile_display_texts(ranked);
    // The display texts are the keys by which _profile_selected finds an id, so they must differ:
    // of two equal texts only the later id could be reached.
    profile_display_to_id_.clear();
    selected_profile_id_.reset();
    const CredentialProfile* selected = nullptr;
    {
        const QSignalBlocker quiet(profile_combo_);
        profile_combo_->clear();
        QStringList entries{QString::fromUtf8(NO_PROFILE_LABEL)};
        // Position 0 is the entry for no profile, so the profile at ranked[i] sits at i + 1;
        // ranked[2], for instance, is entry 3. When no profile matches, 0 stays current.
        int current = 0;
        for (std::size_t i = 0; i < ranked.size(); ++i) {
            const QString text = q(texts[i]);
            entries << text;
            profile_display_to_id_[text] = ranked[i]->profile_id;
            if (select_profile_id && ranked[i]->profile_id == *select_profile_id) {
                current = static_cast<int>(i) + 1;
                selected = ranked[i];
            }
        }
        profile_combo_->addItems(entries);
        profile_combo_->setCurrentIndex(current);
    }
    // Set only from a profile that was really listed. An id that no longer exists thus ends as no
    // selection and does not linger.
    if (selected != nullptr) selected_profile_id_ = selected->profile_id;
    // What the user typed by hand stays while the selection stays (a search, the
    // fill-in switch); a new selection, or a reload, shows the stored values.
    if (fields == CredentialFields::reload || selected_profile_id_ != previous_selection) {
        if (selected != nullptr) {
            username_field_->setText(q(selected->username));
            password_field_->setText(q(selected->password));
        } else {
            username_field_->clear();
            password_field_->clear();
        }
    }
    // Comes last because the buttons depend on the selection just made.
    set_control_states();
}

// Works out the buttons from the switch, the selection, the busy flag and the last total. It reads
// no database, so the total must be up to date before it is called.
void ProfilePanel::set_control_states() {
    const bool fill = fill_credentials();
    const bool selected = selected_profile_id_.has_value();
    const bool busy = database_busy_;
    // Edit and Delete write to the database: not while a backup job holds it.
    edit_button_->setEnabled(fill && selected && !busy);
    delete_button_->setEnabled(fill && selected && !busy);
    // Off at the limit already: with as many profiles as the maximum there is no room for another.
    new_button_->setEnabled(fill && !busy && profile_total_ < database_->max_profiles());
    delete_all_button_->setEnabled(fill && !busy && profile_total_ >= 1);
    Q_EMIT profile_controls_changed(fill, selected);
}

// Handles keys for the search field alone. Returning true ends the key's handling here, so Enter
// goes no further than choosing a profile; other keys and other widgets get the default treatment.
bool ProfilePanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched != search_field_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The first entry of what was typed, not of a search still running.
        if (typed_search_running_ && shown_search_text_ != search_field_->text().toStdString())
            _refresh_profile_controls(selected_profile_id_);
        // Entry 1 is the first profile, as entry 0 stands for none. A count of 1 means that
        // nothing was found, and Enter then changes nothing.
        if (profile_combo_->count() > 1 && profile_combo_->isEnabled())
            _profile_selected(profile_combo_->itemText(1));
        return true;
    }
    if (key == Qt::Key_Down && profile_combo_->isEnabled()) {
        profile_combo_->setFocus(Qt::TabFocusReason);
        profile_combo_->showPopup();
        return true;
    }
    // With the field already empty, Escape is passed on and keeps its usual meaning for the
    // window.
    if (key == Qt::Key_Escape && !search_field_->text().isEmpty()) {
        search_field_->clear();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

// The order matters: the first call enables New by the switch alone, and the refresh then turns it
// off again if the limit is reached or a job is busy. Typed credentials stay while the selection
// does.
void ProfilePanel::_toggle_credentials() {
    enable_credential_controls();
    _refresh_profile_controls(selected_profile_id_);
}

void ProfilePanel::restore_after_job() {
    enable_credential_controls();
    // Reload writes the stored username and password back even though the selection is the same,
    // which a plain refresh would not do.
    _refresh_profile_controls(selected_profile_id_, CredentialFields::reload);
}

void ProfilePanel::enable_credential_controls() {
    const bool fill = fill_credentials();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{username_field_, password_field_, remember_check_, search_field_,
                                         clear_search_button_, new_button_, profile_combo_}) {
        widget->setEnabled(fill);
    }
}

// Shows the chosen profile first and then stores it as the default, so if storing fails the choice
// stays visible and only the error is added.
void ProfilePanel::_profile_selected(const QString& display_text) {
    std::optional<std::string> profile_id;
    // The id is copied out because the refresh below rebuilds this map. A text without an entry,
    // such as the one for no profile, leaves the id empty and clears the selection.
    if (auto entry = profile_display_to_id_.find(display_text); entry != profile_display_to_id_.end())
        profile_id = entry->second;
    // Choosing a profile, even the one already chosen, shows its stored values.
    _refresh_profile_controls(profile_id, CredentialFields::reload);

    if (database_busy_) {
        // An empty id is held as well, as a choice of no default, which differs from holding
        // nothing.
        deferred_default_ = profile_id;  // written when the backup job has ended
    } else {
        try {
            database_->set_default_profile_id(profile_id);
        } catch (const std::exception& failure) {
            dialogs_.error(&window_, QStringLiteral("Αποτυχία αποθήκευσης"), q(profile_error_text(failure)));
            return;
        }
    }
    const auto shown =
        std::find_if(credential_profiles_.begin(), credential_profiles_.end(),
                     [&](const auto& profile) { return profile_id && profile.profile_id == *profile_id; });
    // The name comes from the refreshed list. An empty id, or a profile that has disappeared since
    // it was listed, ends in the message that none is selected.
    if (shown != credential_profiles_.end())
        window_.set_status(QStringLiteral("Επιλέχθηκε το προφίλ «%1».").arg(q(shown->label)));
    else
        window_.set_status(QStringLiteral("Δεν έχει επιλεγεί αποθηκευμένο προφίλ Taxisnet."));
}

// --- start-up ------------------------------------------------------------------------------

void ProfilePanel::copy_protected_files_once() {
    // Copied once per database: after "Delete all" the older files must not
    // bring back what the user deleted.
    if (database_->protected_files_copied()) return;
    // Only an empty database takes the older files. One that already holds profiles is just
    // marked, so its contents are never replaced by them.
    if (database_->count() == 0) {
        LoadedProfiles loaded = load_credential_profiles();
        struct Wipe {
            std::vector<CredentialProfile>& profiles;
            // Wipes the loaded passwords on every way out of this block, also when the import
            // throws.
            ~Wipe() { wipe_passwords(profiles); }
        } wipe{loaded.profiles};
        // Leaves without setting the mark, so the older files are looked at again at the next
        // start.
        if (loaded.profiles.empty()) return;
        database_->import_profiles(loaded.profiles, "replace", loaded.default_profile_id);
        window_._append_log(
            QStringLiteral("Αντιγράφηκαν %1 υπάρχοντα προφίλ στη βάση Vastora.").arg(loaded.profiles.size()));
    }
    database_->mark_protected_files_copied();
}

// The copy runs before the refresh, so profiles brought over appear in the first list. An error
// from the copy or from reading the default id is reported and ends the loading here.
void ProfilePanel::_load_saved_credentials() {
    try {
        copy_protected_files_once();
        _refresh_profile_controls(database_->get_default_profile_id());
    } catch (const std::exception& failure) {
        report(protected_files_failure_text(failure));
        return;
    }
    if (profile_total_ > 0) {
        // Worth a thread only when there are profiles to search. The total tested above was set by
        // the refresh.
        prepare_typed_search();
        remember_check_->setChecked(true);
        window_.set_status(QStringLiteral("Η κρυπτογραφημένη βάση περιέχει %1 προφίλ Taxisnet.")
                               .arg(grouped_count(profile_total_)));
    }
}

// --- backup jobs -------------------------------------------------------------------------

void ProfilePanel::_set_database_busy(bool busy, const QString& status) {
    // The flag changes first, because the refresh sets the buttons from it and the queued writes
    // return at once while it is still true.
    database_busy_ = busy;
    if (!status.isEmpty()) report(status);
    // The refresh at a job's end also drops a selection whose profile the job removed, before the
    // queued writes take that selection as their starting point.
    _refresh_profile_controls(selected_profile_id_);
    if (!busy) write_deferred_changes();
}

// An import can change a profile without changing its id, so the fields are reloaded even when the
// selection looks the same. The empty search keeps an old filter from hiding what came in.
void ProfilePanel::show_imported(const std::optional<std::string>& default_profile_id) {
    clear_search_text();
    _refresh_profile_controls(default_profile_id, CredentialFields::reload);
}

}  // namespace pelora
