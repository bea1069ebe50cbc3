// The window with 100,000 profiles: start-up to a usable window, one keystroke
// in the profile search to the refreshed selector (search, ranking, entries),
// and export and import of the whole set through a backup file with the
// longest stall of the window's event loop meanwhile. Runs offscreen in a
// scratch home under the temporary folder, deleted at the end.
//   QT_QPA_PLATFORM=offscreen build-release/bench/gui/profile_window_bench [profile count]
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/paths.h"
#include "greek_profiles.h"
#include "gui/dialog_service.h"
#include "gui/pelora_helper_app.h"
#include "gui/profile_panel.h"
#include "platform/allocator_tuning.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

// Answers the backup questions from a list; every message is dropped.
class AnsweringDialogs : public DialogService {
public:
    std::deque<QString> texts;
    QString file;
    void information(QWidget*, const QString&, const QString&) override {}
    void warning(QWidget*, const QString&, const QString&) override {}
    void error(QWidget*, const QString& title, const QString& text) override {
        std::printf("error: %s: %s\n", title.toUtf8().constData(), text.toUtf8().constData());
    }
    bool ask_yes_no(QWidget*, const QString&, const QString&) override { return false; }
    YesNoCancel ask_yes_no_cancel(QWidget*, const QString&, const QString&) override {
        return YesNoCancel::no;
    }
    std::optional<QString> ask_text(QWidget*, const QString&, const QString&, const QString&, bool) override {
        if (texts.empty()) return std::nullopt;
        QString text = texts.front();
        texts.pop_front();
        return text;
    }
    QString open_file(QWidget*, const QString&, const QString&, const QStringList&) override { return file; }
    QString save_file(QWidget*, const QString&, const QString&, const QStringList&, const QString&) override {
        return file;
    }
    std::optional<std::string> ask_choice(QWidget*, const QString&, const QString&,
                                          const std::vector<PromptOption>&) override {
        return std::nullopt;
    }
    std::optional<EditedProfile> edit_profile(QWidget*, const QString&, const CredentialProfile*,
                                              ProfileEditorTab) override {
        return std::nullopt;
    }
    std::optional<DeclarationValues> ask_declaration(QWidget*) override { return std::nullopt; }
    std::optional<AuthorizationValues> ask_authorization(QWidget*) override { return std::nullopt; }
};

// The longest gap between two turns of the event loop while this lives,
// measured by a timer firing as often as it can, and every gap over 30 ms
// with the time it ended (from the start), to tell which phase of a job held
// the loop.
class EventLoopGaps {
public:
    EventLoopGaps() {
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double gap = milliseconds_since(last_);
            longest_ = std::max(longest_, gap);
            if (gap > 30) long_gaps_.push_back({gap, milliseconds_since(start_) / 1000.0});
            last_ = Clock::now();
        });
        ticker_.start(1);
    }
    EventLoopGaps(const EventLoopGaps&) = delete;
    EventLoopGaps& operator=(const EventLoopGaps&) = delete;

    // A new gap starts now: the time spent outside the loop on purpose does not count.
    void restart() { last_ = Clock::now(); }
    double longest() const { return longest_; }
    // "31 ms at 34.7 s, ..." or "none".
    std::string long_gaps() const {
        if (long_gaps_.empty()) return "none";
        std::string text;
        char item[64];
        for (const auto& [gap, at] : long_gaps_) {
            std::snprintf(item, sizeof item, "%s%.0f ms at %.1f s", text.empty() ? "" : ", ", gap, at);
            text += item;
        }
        return text;
    }

private:
    QTimer ticker_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
    std::vector<std::pair<double, double>> long_gaps_;
};

// Runs the event loop until the backup job has ended; answers the longest gap
// and prints every gap over 30 ms.
double run_job_measuring_gaps(PeloraHelperApp& window, QPushButton* button, double& total_ms) {
    EventLoopGaps gaps;
    const auto start = Clock::now();
    button->click();
    gaps.restart();
    // The window's own event loop, which sleeps while nothing is due (a loop
    // of processEvents would spin, and a spinning GUI thread is scheduled as
    // a processor hog, not as the interactive thread it is).
    QEventLoop loop;
    QTimer check;
    QString phase;
    QObject::connect(&check, &QTimer::timeout, [&] {
        // Each phase of the job once, with the time it was first shown.
        QString shown = window.status_text();
        shown.remove(QRegularExpression(QStringLiteral("[0-9.,]+")));
        if (shown != phase) {
            phase = shown;
            std::printf("  %.1f s: %s\n", milliseconds_since(start) / 1000.0, phase.toUtf8().constData());
        }
        if (!window.profile_panel()->database_busy()) loop.quit();
    });
    check.start(20);
    loop.exec();
    total_ms = milliseconds_since(start);
    std::printf("  event-loop gaps over 30 ms: %s\n", gaps.long_gaps().c_str());
    return gaps.longest();
}

int run(int count) {
    const fs::path home = fs::temp_directory_path() / ("pelora-window-bench-" + std::to_string(::getpid()));
    fs::create_directories(home);
    setenv("HOME", home.c_str(), 1);
    setenv("APPDATA", (home / "AppData").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);

    {
        const auto profiles = bench::make_profiles(count);
        const auto start = Clock::now();
        EncryptedProfileDatabase(PROFILE_DATABASE_PATH()).import_profiles(profiles, "replace", std::nullopt);
        std::printf("database of %d profiles built in %.1f s\n", count, milliseconds_since(start) / 1000.0);
    }

    auto dialogs = std::make_shared<AnsweringDialogs>();
    WindowServices services;
    services.dialogs = dialogs;
    auto start = Clock::now();
    PeloraHelperApp window(std::move(services));
    window.show();
    QApplication::processEvents();
    std::printf("start-up to a usable window: %.0f ms\n", milliseconds_since(start));
    {
        // A person looks at the window for a moment before typing; the window
        // prepares the first search meanwhile.
        QEventLoop pause;
        QTimer::singleShot(1000, &pause, &QEventLoop::quit);
        pause.exec();
    }

    auto* search = window.findChild<QLineEdit*>(QStringLiteral("profile_search_field"));
    ProfilePanel* panel = window.profile_panel();
    // Common names first: an office's data repeats them, and they are the slow searches.
    const std::vector<std::string> typed = {"Μαρία Κ",   "Παπαδόπουλος", "νικος",     "Ελένη Παπαδ",
                                            "georgi12",  "1234567",      "Αθανασίου", "Μαρία Ζαχ",
                                            "Χατζηίδης", "ΚΩΣΤΑΣ",       "papadop",   "123 456 789"};
    // One key at a time, each answered before the next: the time from the key
    // to the refreshed selector, and how long the key itself held the GUI thread.
    std::vector<double> keystrokes, held;
    for (int round = 0; round < 3; ++round) {
        for (const auto& word : typed) {
            const QString text = QString::fromStdString(word);
            for (qsizetype length = 1; length <= std::min<qsizetype>(12, text.size()); ++length) {
                const auto keystroke = Clock::now();
                search->setText(text.left(length));
                held.push_back(milliseconds_since(keystroke));
                while (panel->search_pending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
                keystrokes.push_back(milliseconds_since(keystroke));
                if (keystrokes.back() > 50)
                    std::printf("  slow keystroke: %.1f ms for \"%s\" (round %d, keystroke %zu)\n",
                                keystrokes.back(), text.left(length).toUtf8().constData(), round + 1,
                                keystrokes.size());
            }
            search->clear();
            while (panel->search_pending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
    }
    std::printf(
        "keystroke to refreshed selector: median %.1f ms, p99 %.1f ms, max %.1f ms (%zu keystrokes)\n",
        percentile(keystrokes, 0.5), percentile(keystrokes, 0.99), percentile(keystrokes, 1.0),
        keystrokes.size());
    std::printf("GUI thread held by a keystroke: median %.2f ms, max %.2f ms\n", percentile(held, 0.5),
                percentile(held, 1.0));

    // Typing at 60 ms a key, faster than a slow search answers: the longest
    // stall of the event loop, and the time from the last key to its results.
    {
        EventLoopGaps gaps;
        std::vector<double> settle;
        for (const auto& word : typed) {
            const QString text = QString::fromStdString(word);
            for (qsizetype length = 1; length <= text.size(); ++length) {
                search->setText(text.left(length));
                const auto key = Clock::now();
                while (milliseconds_since(key) < 60)
                    QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            }
            const auto typed_last = Clock::now();
            while (panel->search_pending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            settle.push_back(milliseconds_since(typed_last));
            search->clear();
            gaps.restart();
            while (panel->search_pending()) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        std::printf(
            "typing at 60 ms a key: longest event-loop gap %.0f ms; after the last key, results within "
            "median %.1f ms, max %.1f ms\n",
            gaps.longest(), percentile(settle, 0.5), percentile(settle, 1.0));
    }

    const QString backup = QString::fromStdString((home / "all.tqprofilebackup").string());
    const QString password = QStringLiteral("bench password 123");
    dialogs->file = backup;
    dialogs->texts = {password, password};
    double total = 0;
    double gap = run_job_measuring_gaps(
        window, window.findChild<QPushButton*>(QStringLiteral("export_backup_button")), total);
    std::printf("export of %d profiles: %.1f s, longest event-loop gap %.0f ms\n", count, total / 1000.0,
                gap);
    dialogs->texts = {password};
    gap = run_job_measuring_gaps(
        window, window.findChild<QPushButton*>(QStringLiteral("import_backup_button")), total);
    std::printf("import (replace) of %d profiles: %.1f s, longest event-loop gap %.0f ms; %s\n", count,
                total / 1000.0, gap, window.status_text().toUtf8().constData());

    window.close();
    fs::remove_all(home);
    return 0;
}

}  // namespace
}  // namespace pelora

int main(int argc, char** argv) {
    pelora::merge_freed_memory_at_once();  // as the program does
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    return pelora::run(count);
}
