// OCR time per A4 page (render at 144 pixels per inch, PNG, Tesseract "ell"),
// and the cost of the embedded-text path for comparison. Target: under 3 s per page.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <vector>

#include "driving_school/pdf_identity.h"
#include "scanned_certificates.h"
#include "typed_documents.h"

namespace {

// The order of the lines matters: without_surname() removes the surname by its position, not by
// its text.
const pelora::test::TypedPage DECLARATION = {"ΥΠΕΥΘΥΝΗ ΔΗΛΩΣΗ",
                                             "(άρθρο 8 Ν.1599/1986)",
                                             "ΠΡΟΣ: Σχολή Οδηγών",
                                             "Επώνυμο: Παπαδόπουλος",
                                             "Όνομα: Γιώργος",
                                             "Όνομα Πατέρα: Νίκος",
                                             "Ημερομηνία γέννησης: 01/02/2000",
                                             "ΑΦΜ: 987654321",
                                             "Τόπος κατοικίας: Αθήνα",
                                             "Με ατομική μου ευθύνη δηλώνω ότι παρακολούθησα τα μαθήματα."};

pelora::test::TypedPage without_surname() {
    pelora::test::TypedPage page = DECLARATION;
    // Counted from zero: title 0, law 1, addressee 2, surname 3. A line added or removed above the
    // surname in DECLARATION must change this index too.
    page.erase(page.begin() + 3);  // "Επώνυμο: ..."
    return page;
}

// Answers the path of a test PDF, writing it only at the first request. The name alone identifies
// the file, so each name must stay with one set of pages and one kind (image or text); otherwise a
// later caller gets the earlier file.
std::filesystem::path fixture(const char* name, bool image_only,
                              const std::vector<pelora::test::TypedPage>& pages) {
    // Static, so files outlive the call that wrote them and are found again when the library calls
    // a benchmark function more than once.
    static QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("pelora-bench-XXXXXX")));
    const std::filesystem::path path = folder.path().toStdString() + "/" + name;
    if (!std::filesystem::exists(path))
        image_only ? pelora::test::write_image_pdf(path, pages) : pelora::test::write_text_pdf(path, pages);
    return path;
}

void count_seconds_per_page(benchmark::State& state, int pages) {
    // The rate flag multiplies the pages by the iterations and divides by the elapsed seconds; the
    // invert flag turns pages per second into seconds per page. Six pages over 5 iterations in 60
    // s give 30 / 60 = 0.5, shown as 2 s per page. The time is wall time because both callers are
    // registered with UseRealTime.
    state.counters["s_per_page"] = benchmark::Counter(
        pages, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// One scanned page: render, write the PNG, create the engine, recognise.
void BM_OcrOneScannedPage(benchmark::State& state) {
    const auto pdf = fixture("scan-1.pdf", true, {DECLARATION});
    // Calls the OCR step directly rather than extract_candidate_identity, so the time is that of
    // OCR alone.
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

// Scanned attendance certificates (noise, tilt, four fonts): how many surnames
// and tax numbers come back exact, how many tax numbers come back wrong, and
// the median wall time per page (render, PNG, engine, recognition, second
// reading of the number). Misreadings are listed on the error stream.
void BM_ScannedCertificates(benchmark::State& state) {
    static QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("pelora-bench-XXXXXX")));
    const auto certificates = pelora::test::scanned_certificates(static_cast<int>(state.range(0)), 2026);
    std::vector<std::filesystem::path> pdfs;
    // All files are written before the loop, so making them is not timed. They keep the order of
    // the certificates, which lets the loop compare result i with certificate i.
    for (const auto& c : certificates)
        pdfs.push_back(pelora::test::write_scanned_certificate(folder.path().toStdString(), c));
    int surnames = 0, tax_ids = 0, wrong = 0;
    std::vector<double> seconds;
    for (auto _ : state) {
        for (std::size_t i = 0; i < pdfs.size(); ++i) {
            const auto start = std::chrono::steady_clock::now();
            const auto identity = pelora::extract_candidate_identity(pdfs[i]);
            // A clock of its own for each page, since the library times only the whole pass and
            // could not give a median.
            seconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const auto& want = certificates[i];
            surnames += identity.surname == want.surname;
            tax_ids += identity.tax_id == want.tax_id;
            // An empty number counts as not found, not as wrong. If 20 certificates give 18 right
            // numbers, one empty and one different, tax_ids_exact is 18 and tax_ids_wrong is 1.
            wrong += !identity.tax_id.empty() && identity.tax_id != want.tax_id;
            // Printed after the page's clock has stopped, so the output does not enter the median.
            if (identity.surname != want.surname || identity.tax_id != want.tax_id)
                std::cerr << want.name << " (" << want.look.font << "): " << want.surname << " "
                          << want.tax_id << " read as \"" << identity.surname << "\" \"" << identity.tax_id
                          << "\"\n";
        }
    }
    std::sort(seconds.begin(), seconds.end());
    // The totals grow with each pass, so dividing gives counts per pass, still right if
    // Iterations(1) below is raised.
    const double runs = static_cast<double>(state.iterations());
    state.counters["surnames_exact"] = surnames / runs;
    state.counters["tax_ids_exact"] = tax_ids / runs;
    state.counters["tax_ids_wrong"] = wrong / runs;
    // With an even number of samples this is the upper of the two middle ones: index 10 of 20. It
    // needs at least one sample, so the argument must not be zero.
    state.counters["median_s_per_page"] = seconds[seconds.size() / 2];
}
BENCHMARK(BM_ScannedCertificates)->Arg(20)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

void BM_ExtractIdentityFromTextLayer(benchmark::State& state) {
    const auto pdf = fixture("text-1.pdf", false, {DECLARATION});
    for (auto _ : state) benchmark::DoNotOptimize(pelora::extract_candidate_identity(pdf));
}
BENCHMARK(BM_ExtractIdentityFromTextLayer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Written out in place of BENCHMARK_MAIN so that the Qt application object exists for as long
    // as the benchmarks run.
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
