// OCR time per A4 page (render at 144 pixels per inch, PNG, Tesseract "ell"),
// and the cost of the embedded-text path for comparison. Target: under 3 s per page.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <filesystem>

#include "driving_school/pdf_identity.h"
#include "typed_documents.h"

namespace {

const pelora::test::TypedPage DECLARATION = {
    "ΥΠΕΥΘΥΝΗ ΔΗΛΩΣΗ", "(άρθρο 8 Ν.1599/1986)", "ΠΡΟΣ: Σχολή Οδηγών", "Επώνυμο: Παπαδόπουλος",
    "Όνομα: Γιώργος", "Όνομα Πατέρα: Νίκος", "Ημερομηνία γέννησης: 01/02/2000", "ΑΦΜ: 987654321",
    "Τόπος κατοικίας: Αθήνα", "Με ατομική μου ευθύνη δηλώνω ότι παρακολούθησα τα μαθήματα."};

pelora::test::TypedPage without_surname() {
    pelora::test::TypedPage page = DECLARATION;
    page.erase(page.begin() + 3);  // "Επώνυμο: ..."
    return page;
}

std::filesystem::path fixture(const char* name, bool image_only, const std::vector<pelora::test::TypedPage>& pages) {
    static QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("pelora-bench-XXXXXX")));
    const std::filesystem::path path = folder.path().toStdString() + "/" + name;
    if (!std::filesystem::exists(path))
        image_only ? pelora::test::write_image_pdf(path, pages) : pelora::test::write_text_pdf(path, pages);
    return path;
}

void count_seconds_per_page(benchmark::State& state, int pages) {
    state.counters["s_per_page"] =
        benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One scanned page: render, write the PNG, create the engine, recognise.
void BM_OcrOneScannedPage(benchmark::State& state) {
    const auto pdf = fixture("scan-1.pdf", true, {DECLARATION});
    for (auto _ : state) benchmark::DoNotOptimize(pelora::_read_with_windows_ocr(pdf));
    count_seconds_per_page(state, 1);
}
BENCHMARK(BM_OcrOneScannedPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

// Six scanned pages that name no surname: the longest OCR run there is.
void BM_OcrSixScannedPagesWithoutSurname(benchmark::State& state) {
    const auto pdf = fixture("scan-6.pdf", true, std::vector<pelora::test::TypedPage>(6, without_surname()));
    for (auto _ : state) benchmark::DoNotOptimize(pelora::_read_with_windows_ocr(pdf));
    count_seconds_per_page(state, 6);
}
BENCHMARK(BM_OcrSixScannedPagesWithoutSurname)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(10.0);

void BM_ExtractIdentityFromTextLayer(benchmark::State& state) {
    const auto pdf = fixture("text-1.pdf", false, {DECLARATION});
    for (auto _ : state) benchmark::DoNotOptimize(pelora::extract_candidate_identity(pdf));
}
BENCHMARK(BM_ExtractIdentityFromTextLayer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
