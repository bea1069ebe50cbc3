// Wall time of the portal part of a run, from the user's "yes" to the result:
// identity from the PDF, sign-in through TAXISnet, search, upload, on the
// portal's fixture pages with no page delays, in headless Chromium. The second
// benchmark runs the same with the fixed pauses at zero; the difference is
// what the pauses cost.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <filesystem>

#include "browser_harness.h"
#include "driving_school/driving_school_portal.h"
#include "isolated_home.h"
#include "portal_fixture.h"
#include "typed_documents.h"

namespace {

using namespace pelora;

struct Bed {
    test::FixtureServer server;
    test::TemporaryDirectory folder{"portal-bench"};
    std::shared_ptr<WebDriver> browser = test::start_test_browser(folder / "downloads");
    std::filesystem::path pdf = folder / "certified.pdf";
    Bed() { test::write_text_pdf(pdf, {{"ΥΠΕΥΘΥΝΗ ΔΗΛΩΣΗ", "Επώνυμο: Κωνσταντίνου", "Όνομα: Μαρία"}}); }
    ~Bed() { browser->quit(); }
};

Bed& bed() {
    static Bed instance;
    return instance;
}

void upload(benchmark::State& state, bool without_pauses) {
    Timeouts limits;  // the product's limits and pauses
    if (without_pauses) {
        for (Duration* pause :
             {&limits.portal_filter_settle, &limits.portal_results_settle, &limits.portal_type_chosen,
              &limits.portal_before_file, &limits.portal_rechoice_settle, &limits.portal_rechoice_retry}) {
            *pause = Duration::zero();
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        test::set_portal_scenario(*bed().browser, bed().server, {{"signIn", "taxisnet"}, {"searchDelay", 0}});
        test::ScriptedPrompts prompts;
        prompts.then(std::string("Κωνσταντινου"));
        PeloraAutomation run("/tmp/doc.pdf", "user", "secret", true, "Chrome", nullptr, prompts.callback(),
                             bed().server.endpoints(), limits);
        DrivingSchoolPortal portal;
        state.ResumeTiming();
        if (!portal._upload_to_candidate(run, *bed().browser, bed().pdf, "theory"))
            state.SkipWithError("cancelled");
    }
}

void BM_PortalUploadWithPauses(benchmark::State& state) { upload(state, false); }
void BM_PortalUploadWithoutPauses(benchmark::State& state) { upload(state, true); }
BENCHMARK(BM_PortalUploadWithPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_PortalUploadWithoutPauses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    pelora::test::isolate_home();
    QCoreApplication application(argc, argv);  // QtPdf reads the PDF's text
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
