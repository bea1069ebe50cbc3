// A backup made to tie the import up: one profile entry with a great many
// extra members. Prints how long its read takes, and how long the read goes
// on after a stop is asked for (the window's "Ακύρωση") at a given moment,
// for that file and for an honest backup of 100,000 profiles.
//   build-release/bench/profiles/crafted_backup_bench
#include <atomic>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "profiles/profile_backup.h"
#include "profiles/profile_backup_container.h"

namespace {

using namespace pelora;
using Clock = std::chrono::steady_clock;

const std::string PASSWORD = "κωδικός backup 2026";

struct Stopped : std::runtime_error {
    Stopped() : std::runtime_error("stopped") {}
};

std::vector<std::uint8_t> encrypted(const std::string& content) {
    std::vector<std::uint8_t> file;
    const BackupSink append = [&](std::string_view piece) { file.insert(file.end(), piece.begin(), piece.end()); };
    BackupFileWriter writer(PASSWORD, append);  // keeps the sink by reference
    writer.add_content(content);
    writer.finish();
    return file;
}

std::string entry(int n, int extra_members) {
    std::string text = R"({"id":"id)" + std::to_string(n) + R"(","label":"Πελάτης )" + std::to_string(n) +
                       R"(","username":"user)" + std::to_string(n) + R"(","password":"Κωδ!)" + std::to_string(n) +
                       R"(","owner":{"first_name":"Μαρία","last_name":"Ιωάννου","tax_id":"123456789"})";
    for (int m = 0; m < extra_members; ++m) text += R"(,"m)" + std::to_string(m) + R"(":"")";
    return text + "}";
}

std::vector<std::uint8_t> backup(int entries, int extra_members) {
    std::string content =
        R"({"format":"harnelo-taxisnet-profiles","version":1,"data":{"data_version":1,"default_profile_id":null,"profiles":[)";
    for (int n = 0; n < entries; ++n) content += (n == 0 ? "" : ",") + entry(n, n == 0 ? extra_members : 0);
    return encrypted(content + "]}}");
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void time_read(const char* name, const std::vector<std::uint8_t>& file) {
    const auto start = Clock::now();
    const auto loaded = read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), PASSWORD, 100000);
    std::printf("%-44s %6.2f MB  read %7.3f s  (%zu profiles)\n", name, static_cast<double>(file.size()) / 1e6,
                seconds_since(start), loaded.profiles.size());
}

// The read on a thread of its own, asked to stop after `after`: the time from
// the request to the read's end.
void time_stop(const char* name, const std::vector<std::uint8_t>& file, std::chrono::milliseconds after) {
    std::atomic<bool> stop{false};
    Clock::time_point asked{};
    double ended_after = -1;
    std::thread reader([&] {
        try {
            read_profiles_from_encrypted_backup(std::vector<std::uint8_t>(file), PASSWORD, 100000, [&] {
                if (stop.load()) throw Stopped();
            });
        } catch (const Stopped&) {
            ended_after = seconds_since(asked);
        }
    });
    std::this_thread::sleep_for(after);
    asked = Clock::now();
    stop = true;
    reader.join();
    if (ended_after < 0)
        std::printf("%-44s finished before the stop at %lld ms\n", name, static_cast<long long>(after.count()));
    else
        std::printf("%-44s stop at %4lld ms: ended %.3f s later\n", name, static_cast<long long>(after.count()),
                    ended_after);
}

}  // namespace

int main() {
    const auto crafted_small = backup(1, 80000);
    const auto crafted_large = backup(1, 320000);
    const auto honest = backup(100000, 0);
    for (int run = 0; run < 3; ++run) {
        time_read("one entry of 80,000 extra members", crafted_small);
        time_read("one entry of 320,000 extra members", crafted_large);
        time_read("100,000 plain entries", honest);
    }
    for (const int ms : {200, 600}) {
        time_stop("one entry of 320,000 extra members", crafted_large, std::chrono::milliseconds(ms));
        time_stop("100,000 plain entries", honest, std::chrono::milliseconds(ms));
    }
    return 0;
}
