// 100,000 profiles through a backup. The export and import jobs stream: the
// profiles written one by one through the encryption into the file on disk,
// and the file read back into profiles in one pass. The whole-value steps
// (to backup data, the encrypted file, read back, to profiles) are measured
// too. Each step reports the process's peak resident memory so far, the
// generated profiles included; run one group per process to see its own peak:
//   build-release/bench/profiles/profile_backup_bench --benchmark_filter=Streamed
//   build-release/bench/profiles/profile_backup_bench --benchmark_filter=-Streamed
// One scrypt derivation is timed alone so that the two in writing and reading
// can be told from the rest.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/file_io.h"
#include "profiles/profile_backup.h"

namespace pelora {
namespace {
namespace fs = std::filesystem;

constexpr int PROFILE_COUNT = 100000;
const std::string PASSWORD = "κωδικός backup 2025";

double peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Profiles of realistic size: Greek names and a filled owner record.
const std::vector<CredentialProfile>& profiles() {
    static const std::vector<CredentialProfile> all = [] {
        std::vector<CredentialProfile> made;
        made.reserve(PROFILE_COUNT);
        for (int n = 0; n < PROFILE_COUNT; ++n) {
            const std::string suffix = std::to_string(n);
            CredentialProfile profile;
            profile.profile_id = new_profile_id();
            profile.label = "Παπαδοπούλου Ελένη " + suffix;
            profile.username = "taxis_user_" + suffix;
            profile.password = "Κωδικός!" + suffix;
            for (const auto& field_spec : OWNER_FIELD_SPECS)
                profile.owner.*field_spec.member = std::string(field_spec.label) + " " + suffix;
            made.push_back(std::move(profile));
        }
        return made;
    }();
    return all;
}

const nlohmann::ordered_json& backup_data() {
    static const auto data =
        credential_profiles_to_backup_data(profiles(), profiles()[0].profile_id, PROFILE_COUNT);
    return data;
}

fs::path backup_path() { return fs::temp_directory_path() / "pelora-bench-profiles.tqprofilebackup"; }

void write_backup_file(const std::vector<std::uint8_t>& file) {
    write_file_replacing(backup_path(), fs::path(backup_path()).concat(".tmp"),
                         std::string_view(reinterpret_cast<const char*>(file.data()), file.size()));
}

fs::path streamed_path() { return fs::temp_directory_path() / "pelora-bench-streamed.tqprofilebackup"; }

void write_streamed_file() {
    write_file_replacing(streamed_path(), fs::path(streamed_path()).concat(".tmp"), [](std::ostream& out) {
        write_encrypted_profile_backup(
            profiles(), profiles()[0].profile_id, PASSWORD, PROFILE_COUNT, [&](std::string_view piece) {
                out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
            });
    });
}

// As the export job: from the profiles straight into the file on disk.
void BM_StreamedWriteFromProfiles(benchmark::State& state) {
    profiles();
    state.counters["profiles_only_peak_rss_MiB"] = peak_rss_mib();
    for (auto _ : state) write_streamed_file();
    state.counters["file_MiB"] = static_cast<double>(fs::file_size(streamed_path())) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// As the import job: the file from disk into profiles.
void BM_StreamedReadToProfiles(benchmark::State& state) {
    if (!fs::exists(streamed_path())) write_streamed_file();
    for (auto _ : state) {
        // Read as the import job reads it: straight into the buffer that is handed over.
        std::vector<std::uint8_t> bytes(fs::file_size(streamed_path()));
        std::ifstream(streamed_path(), std::ios::binary)
            .read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(
            read_profiles_from_encrypted_backup(std::move(bytes), PASSWORD, PROFILE_COUNT));
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_ProfilesToBackupData(benchmark::State& state) {
    profiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(credential_profiles_to_backup_data(profiles(), std::nullopt, PROFILE_COUNT));
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_ScryptDerivation(benchmark::State& state) {
    const std::vector<std::uint8_t> salt(SALT_BYTES, 7);
    std::vector<std::uint8_t> key(KEY_BYTES);
    for (auto _ : state)
        EVP_PBE_scrypt(PASSWORD.data(), PASSWORD.size(), salt.data(), salt.size(), SCRYPT_N, SCRYPT_R,
                       SCRYPT_P, 64u << 20, key.data(), key.size());
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// create_encrypted_profile_backup and the write to disk (temporary file, rename).
void BM_WriteEncryptedBackup(benchmark::State& state) {
    backup_data();
    std::size_t size = 0;
    for (auto _ : state) {
        const auto file = create_encrypted_profile_backup(backup_data(), PASSWORD);
        write_backup_file(file);
        size = file.size();
    }
    state.counters["file_MiB"] = static_cast<double>(size) / (1024.0 * 1024.0);
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

// Reading the file from disk and read_encrypted_profile_backup.
void BM_ReadEncryptedBackup(benchmark::State& state) {
    if (!fs::exists(backup_path()))
        write_backup_file(create_encrypted_profile_backup(backup_data(), PASSWORD));
    for (auto _ : state) {
        const auto raw = read_file(backup_path()).value();
        benchmark::DoNotOptimize(read_encrypted_profile_backup(
            std::span(reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()), PASSWORD));
    }
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

void BM_BackupDataToProfiles(benchmark::State& state) {
    backup_data();
    for (auto _ : state)
        benchmark::DoNotOptimize(credential_profiles_from_backup_data(backup_data(), PROFILE_COUNT));
    state.counters["peak_rss_MiB"] = peak_rss_mib();
}

BENCHMARK(BM_StreamedWriteFromProfiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StreamedReadToProfiles)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ProfilesToBackupData)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScryptDerivation)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WriteEncryptedBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadEncryptedBackup)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BackupDataToProfiles)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace pelora

BENCHMARK_MAIN();
