// Time to write each generated document (fonts registered once, as in the program).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "document_fixtures.h"
#include "documents/generated_documents.h"

namespace {

using nlohmann::ordered_json;
using pelora::test::MARCH_7_2025;
using pelora::test::person;

// A temporary folder for the written files, removed at exit.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        // mkdtemp writes the real name over the six X characters, so the pattern must be a string
        // of our own that can be changed. After the call it holds the path of the folder made.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelora-documents-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        // The overload with an error code does not throw, and an exception leaving a destructor
        // would end the process.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& bench_folder() {
    // Made at the first call and shared by the three benchmarks, then destroyed when the program
    // exits normally.
    static const BenchFolder folder;
    return folder.path;
}

void BM_CreateDeclaration(benchmark::State& state) {
    const auto details = pelora::test::full_owner();
    // Registered ahead of the loop, so its cost stays out of the measured time.
    pelora::document_font_registry()._register_fonts();
    for (auto _ : state)
        pelora::create_declaration_pdf(bench_folder() / "declaration.pdf", details, "ΚΕΠ Πειραιά",
                                       "Ότι τα στοιχεία που δηλώνω είναι αληθή και ακριβή.", MARCH_7_2025);
}
BENCHMARK(BM_CreateDeclaration)->Unit(benchmark::kMillisecond);

void BM_CreateAuthorizationOfThreePersons(benchmark::State& state) {
    const auto details = pelora::test::full_owner();
    const ordered_json persons = ordered_json::array({person(1), person(2), person(3)});
    pelora::document_font_registry()._register_fonts();
    for (auto _ : state)
        pelora::create_authorization_pdf(bench_folder() / "authorization.pdf", details, persons,
                                         "Για την κατάθεση και παραλαβή των δικαιολογητικών.", MARCH_7_2025);
}
BENCHMARK(BM_CreateAuthorizationOfThreePersons)->Unit(benchmark::kMillisecond);

void BM_CreateThreePageDeclaration(benchmark::State& state) {
    const auto details = pelora::test::full_owner();
    std::string statement;
    // The text is also built before timing starts. This count sets its length: 120 numbered lines,
    // each closed by a line break.
    for (int i = 1; i <= 120; ++i)
        statement += "Γραμμή " + std::to_string(i) + " της δήλωσης με λίγο κείμενο.\n";
    pelora::document_font_registry()._register_fonts();
    // Each turn writes to the same path, so repeated runs do not pile up files in the folder.
    for (auto _ : state)
        pelora::create_declaration_pdf(bench_folder() / "long.pdf", details, "ΚΕΠ Πειραιά", statement,
                                       MARCH_7_2025);
}
BENCHMARK(BM_CreateThreePageDeclaration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
