// Time to write each generated document (fonts registered once, as in the program).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "documents/generated_documents.h"

namespace {

using nlohmann::ordered_json;

const std::chrono::year_month_day DATE{std::chrono::year{2025}, std::chrono::month{3}, std::chrono::day{7}};

ordered_json owner() {
    return {{"first_name", "Γιώργος"},
            {"last_name", "Παπαδόπουλος"},
            {"father_name", "Νίκος Παπαδόπουλος"},
            {"mother_name", "Μαρία Κωνσταντίνου"},
            {"birth_date", "05/04/1980"},
            {"birth_place", "Λάρισα"},
            {"id_number", "ΑΚ 123456"},
            {"tax_id", "123456789"},
            {"city", "Πειραιάς"},
            {"street", "Ερμού"},
            {"street_number", "12"},
            {"postal_code", "18531"},
            {"phone", "2101234567"},
            {"email", "g.papadopoulos@example.gr"}};
}

ordered_json person(int n) {
    const std::string i = std::to_string(n);
    return {{"first_name", "Όνομα" + i},  {"last_name", "Επώνυμο" + i}, {"father_name", "Πατέρας" + i},
            {"id_number", "ΑΒ00000" + i}, {"tax_id", "99999999" + i},   {"phone", "690000000" + i}};
}

// A temporary folder for the written files, removed at exit.
struct BenchFolder {
    std::filesystem::path path;
    BenchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelora-documents-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path = pattern;
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

const std::filesystem::path& bench_folder() {
    static const BenchFolder folder;
    return folder.path;
}

void BM_CreateDeclaration(benchmark::State& state) {
    const auto details = owner();
    pelora::document_font_registry()._register_fonts();
    for (auto _ : state)
        pelora::create_declaration_pdf(bench_folder() / "declaration.pdf", details, "ΚΕΠ Πειραιά",
                                       "Ότι τα στοιχεία που δηλώνω είναι αληθή και ακριβή.", DATE);
}
BENCHMARK(BM_CreateDeclaration)->Unit(benchmark::kMillisecond);

void BM_CreateAuthorizationOfThreePersons(benchmark::State& state) {
    const auto details = owner();
    const ordered_json persons = ordered_json::array({person(1), person(2), person(3)});
    pelora::document_font_registry()._register_fonts();
    for (auto _ : state)
        pelora::create_authorization_pdf(bench_folder() / "authorization.pdf", details, persons,
                                         "Για την κατάθεση και παραλαβή των δικαιολογητικών.", DATE);
}
BENCHMARK(BM_CreateAuthorizationOfThreePersons)->Unit(benchmark::kMillisecond);

void BM_CreateThreePageDeclaration(benchmark::State& state) {
    const auto details = owner();
    std::string statement;
    for (int i = 1; i <= 120; ++i)
        statement += "Γραμμή " + std::to_string(i) + " της δήλωσης με λίγο κείμενο.\n";
    pelora::document_font_registry()._register_fonts();
    for (auto _ : state)
        pelora::create_declaration_pdf(bench_folder() / "long.pdf", details, "ΚΕΠ Πειραιά", statement, DATE);
}
BENCHMARK(BM_CreateThreePageDeclaration)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
