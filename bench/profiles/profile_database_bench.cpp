// The encrypted profile database at its ceiling: 100,000 realistic Greek
// profiles imported in "replace" mode into an empty file and once more over
// the full file, then searched,
// updated and listed. Prints one line per measured figure. The database lives
// in a scratch folder under the system's temporary folder and is deleted at
// the end.
//   build-release/bench/profiles/profile_database_bench [profile count]
// With PELORA_BENCH_DIR=<folder> the database is kept in that folder and a
// database already there is searched without importing again (the generated
// names are always the same, so the queries still find their profiles).
// On a shared machine the wall times wander with the load; each search line
// also gives the process's CPU time per search, which wanders far less.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/data_protection/key_file_protection.h"
#include "greek_profiles.h"
#include "profiles/large_profile_database.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;
using bench::make_profiles;
using Clock = std::chrono::steady_clock;

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpu_milliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double percentile(std::vector<double> samples, double fraction) {
    std::sort(samples.begin(), samples.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(samples.size() - 1) + 0.5);
    return samples[std::min(index, samples.size() - 1)];
}

double mib(std::uintmax_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

std::uintmax_t size_or_zero(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    return error ? 0 : size;
}

// Runs each query `rounds` times in turn and prints the p50/p99 and the mean
// number of results.
void measure_search(const EncryptedProfileDatabase& db, const char* what, const std::vector<std::string>& queries,
                    int rounds) {
    std::vector<double> samples, cpu;
    std::size_t results = 0;
    for (int round = 0; round < rounds; ++round)
        for (const auto& query : queries) {
            const auto start = Clock::now();
            const double cpu_start = cpu_milliseconds();
            results += db.search(query, DEFAULT_SEARCH_RESULT_LIMIT).size();
            cpu.push_back(cpu_milliseconds() - cpu_start);
            samples.push_back(milliseconds_since(start));
        }
    std::printf("search %-34s p50 %7.2f ms  p99 %7.2f ms  cpu p50 %6.2f p99 %6.2f ms  (%zu runs, %.1f results)\n",
                what, percentile(samples, 0.5), percentile(samples, 0.99), percentile(cpu, 0.5),
                percentile(cpu, 0.99), samples.size(), static_cast<double>(results) / static_cast<double>(samples.size()));
}

std::string prefix_of(const std::string& text, std::size_t characters) {
    std::size_t i = 0;
    for (std::size_t taken = 0; i < text.size() && taken < characters; ++taken) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// Replaces everything with the profiles and notes when the last row was
// written: what follows is the lookup index, the commit and the checkpoint.
ImportCounts replace_noting_written(const EncryptedProfileDatabase& db,
                                    const std::vector<CredentialProfile>& profiles, Clock::time_point start,
                                    double& written_ms) {
    return db.import_profiles(profiles, "replace", profiles.front().profile_id, std::nullopt,
                              [&](std::size_t written, std::size_t total) {
                                  if (written == total) written_ms = milliseconds_since(start);
                              });
}

void print_import_phases(double written_ms, double total_ms) {
    std::printf("  every row written at %.1f s; the index, commit and checkpoint took %.1f s\n",
                written_ms / 1000.0, (total_ms - written_ms) / 1000.0);
}

void import_all(const EncryptedProfileDatabase& db, const std::vector<CredentialProfile>& profiles,
                const fs::path& path) {
    const fs::path wal = fs::path(path).concat("-wal");
    std::atomic<bool> importing = true;
    std::uintmax_t largest_wal = 0;
    std::thread wal_watch([&] {
        while (importing) {
            largest_wal = std::max(largest_wal, size_or_zero(wal));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const auto start = Clock::now();
    const double cpu_start = cpu_milliseconds();
    double written_ms = 0;
    const auto counts = replace_noting_written(db, profiles, start, written_ms);
    const double cpu_ms = cpu_milliseconds() - cpu_start;
    const double import_ms = milliseconds_since(start);
    print_import_phases(written_ms, import_ms);
    importing = false;
    wal_watch.join();
    std::printf("import_profiles replace into empty: %zu profiles in %.1f s (CPU %.1f s), peak RSS %.0f MiB\n",
                counts.imported, import_ms / 1000.0, cpu_ms / 1000.0, peak_rss_mib());
    std::printf("largest WAL during the import: %.0f MiB\n", mib(largest_wal));
    std::printf("database file after checkpoint: %.0f MiB (WAL now %.0f MiB)\n", mib(size_or_zero(path)),
                mib(size_or_zero(wal)));
}

// The same profiles once more over the full database, as when a backup of it
// is restored: every stored row is freed before the new ones are written.
void replace_all(const EncryptedProfileDatabase& db, const std::vector<CredentialProfile>& profiles,
                 const fs::path& path) {
    const auto start = Clock::now();
    const double cpu_start = cpu_milliseconds();
    double written_ms = 0;
    const auto counts = replace_noting_written(db, profiles, start, written_ms);
    print_import_phases(written_ms, milliseconds_since(start));
    std::printf(
        "import_profiles replace over a full database: %zu profiles in %.1f s (CPU %.1f s), "
        "file %.0f MiB\n",
        counts.imported, milliseconds_since(start) / 1000.0, (cpu_milliseconds() - cpu_start) / 1000.0,
        mib(size_or_zero(path)));
}

// Queries from the stored data: surnames, tax numbers, user names, and the
// common first names that match thousands of profiles each.
void search_all(const EncryptedProfileDatabase& db, const std::vector<CredentialProfile>& profiles) {
    std::mt19937 random(7);
    std::vector<std::string> three, six, tax, user;
    for (int i = 0; i < 20; ++i) {
        const auto& profile = profiles[random() % profiles.size()];
        three.push_back(prefix_of(profile.owner.last_name, 3));
        six.push_back(prefix_of(profile.owner.last_name, 6));
        tax.push_back(profile.owner.tax_id.substr(0, 4));
        user.push_back(profile.username.substr(0, 5));
    }
    const int rounds = 10;
    measure_search(db, "3-letter surname prefix", three, rounds);
    measure_search(db, "6-letter surname prefix", six, rounds);
    measure_search(db, "4-digit tax prefix", tax, rounds);
    measure_search(db, "user-name prefix", user, rounds);
    measure_search(db, "1-letter prefix", {"κ", "π", "μ", "α", "γ", "δ", "χ", "σ", "ν", "ε"}, 20);
    measure_search(db, "common first name", {"μαρια", "νικος", "γιωργος", "ελενη", "κωστας"}, 40);
    measure_search(db, "empty query (newest 100)", {""}, 200);
    // Several words in either order, a tax number in groups, the Latin layout.
    std::vector<std::string> full, spaced;
    for (int i = 0; i < 10; ++i) {
        const auto& profile = profiles[random() % profiles.size()];
        full.push_back(i % 2 == 0 ? profile.owner.first_name + " " + profile.owner.last_name
                                  : prefix_of(profile.owner.last_name, 4) + " " + prefix_of(profile.owner.first_name, 2));
        const auto& tax = profile.owner.tax_id;
        spaced.push_back(tax.substr(0, 3) + (i % 2 == 0 ? " " : ".") + tax.substr(3, 3) + (i % 2 == 0 ? " " : ".") +
                         tax.substr(6));
    }
    measure_search(db, "full name, either order", full, 10);
    measure_search(db, "common first name + letter", {"μαρια κ", "νικος π", "γιωργος α", "ελενη μ"}, 25);
    measure_search(db, "tax number in groups", spaced, 10);
    measure_search(db, "Latin layout (papad, kvnst, maria)", {"papad", "kvnst", "maria", "g"}, 25);

    // As an office types them: surname first with a first name of two, its
    // parts in either order, a comma after the surname, a tax number pasted
    // with no-break or thin spaces or typed in groups before its last digit,
    // the Latin layout's diaeresis key.
    std::vector<std::string> compound, swapped, comma, pasted, groups;
    for (std::size_t i = 3; i < profiles.size() && compound.size() < 10; i += 10 * (random() % 500 + 1)) {
        const auto& owner = profiles[i].owner;
        const auto blank = owner.first_name.find(' ');
        if (blank == std::string::npos) continue;
        const std::string one = owner.first_name.substr(0, blank), two = owner.first_name.substr(blank + 1);
        compound.push_back(owner.last_name + " " + one + " " + two);
        swapped.push_back(two + " " + one + " " + owner.last_name);
        comma.push_back(owner.last_name + ", " + one);
        const auto& tax = owner.tax_id;
        pasted.push_back(tax.substr(0, 3) + (compound.size() % 2 == 0 ? "\u00A0" : "\u2009") + tax.substr(3, 3) +
                         (compound.size() % 2 == 0 ? "\u00A0" : "\u2009") + tax.substr(6));
        groups.push_back(tax.substr(0, 3) + " " + tax.substr(3, compound.size() % 3 + 1));
    }
    measure_search(db, "surname, compound first name", compound, 10);
    measure_search(db, "compound first name swapped, surname", swapped, 10);
    measure_search(db, "surname, comma, first name", comma, 10);
    measure_search(db, "tax number with no-break/thin spaces", pasted, 10);
    measure_search(db, "tax number beginning in groups", groups, 10);
    measure_search(db, "Latin diaeresis key (a:ibali, a:ib)", {"a:ibali", "a:ib", "A:IBALI"}, 30);
}

// Saves, deletes and inserts at the ceiling, then lists everything.
void change_and_list(const EncryptedProfileDatabase& db, const std::vector<CredentialProfile>& profiles) {
    std::mt19937 random(11);
    std::vector<double> updates, searches;
    for (int i = 0; i < 100; ++i) {
        CredentialProfile changed = profiles[random() % profiles.size()];
        changed.label += " ";
        changed.label += std::to_string(i);
        auto start = Clock::now();
        db.upsert(changed);
        updates.push_back(milliseconds_since(start));
        // The first search after a save reads the profiles' update times again.
        start = Clock::now();
        db.search("μαρια", DEFAULT_SEARCH_RESULT_LIMIT);
        searches.push_back(milliseconds_since(start));
    }
    std::printf("upsert of a stored profile into the full database: median %.2f ms, p99 %.2f ms\n",
                percentile(updates, 0.5), percentile(updates, 0.99));
    std::printf("search of a common first name right after that save: median %.2f ms, p99 %.2f ms\n",
                percentile(searches, 0.5), percentile(searches, 0.99));
    for (int i = 0; i < 100; ++i) db.delete_profile(profiles[static_cast<std::size_t>(i)].profile_id);
    std::vector<double> inserts;
    for (auto& fresh : make_profiles(100)) {
        fresh.label += " νέο";
        const auto start = Clock::now();
        db.upsert(fresh);
        inserts.push_back(milliseconds_since(start));
    }
    std::printf("upsert of a new profile up to the full database: median %.2f ms, p99 %.2f ms\n",
                percentile(inserts, 0.5), percentile(inserts, 0.99));

    const auto start = Clock::now();
    const auto all = db.all_profiles();
    std::printf("all_profiles: %zu profiles in %.2f s, peak RSS %.0f MiB\n", all.size(),
                milliseconds_since(start) / 1000.0, peak_rss_mib());
}

int run(int count) {
    const char* kept_folder = std::getenv("PELORA_BENCH_DIR");
    const fs::path folder = kept_folder != nullptr
                                ? fs::path(kept_folder)
                                : fs::temp_directory_path() / ("pelora-database-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "professional_profiles.sqlite3";
    const auto pair = key_file_protection_pair(folder / "bench.key");

    const auto profiles = make_profiles(count);
    std::printf("profiles generated: %d, peak RSS %.0f MiB\n", count, peak_rss_mib());

    const bool reuse = kept_folder != nullptr && fs::exists(path);
    const EncryptedProfileDatabase db(path, pair, LARGE_DATABASE_MAX_PROFILES);
    if (reuse)
        std::printf("searching the kept database of %lld profiles\n", static_cast<long long>(db.count()));
    else {
        import_all(db, profiles, path);
        replace_all(db, profiles, path);
    }
    search_all(db, profiles);
    if (kept_folder != nullptr) return 0;  // kept unchanged for the next run
    change_and_list(db, profiles);
    fs::remove_all(folder);
    return 0;
}

}  // namespace
}  // namespace pelora

int main(int argc, char** argv) { return pelora::run(argc > 1 ? std::stoi(argv[1]) : 100000); }
