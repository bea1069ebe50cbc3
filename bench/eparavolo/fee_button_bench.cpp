// One poll of the action-button search on the confirmation page grown to 21
// candidate buttons, the matching one last, in headless Chromium: its wall time
// and the WebDriver commands it sends.
#include <benchmark/benchmark.h>

#include "browser_harness.h"
#include "eparavolo/eparavolo_workflow.h"
#include "eparavolo_site.h"
#include "isolated_home.h"
#include "platform/webdriver/remote_webdriver.h"

namespace {

using namespace pelora;

// The page's own four candidates plus 17 other buttons, placed before them.
constexpr const char* ADD_BUTTONS_SCRIPT = R"JS(
const first = document.body.firstChild;
for (let i = 0; i < 17; ++i) {
  const button = document.createElement(i % 3 === 0 ? 'a' : 'button');
  if (i % 3 === 0) { button.className = 'btn'; button.href = '#b' + i; }
  button.textContent = 'Ενέργεια ' + (i + 1);
  document.body.insertBefore(button, first);
}
return document.querySelectorAll("button, input[type='submit'], input[type='button'], a.btn, a[role='button']").length;
)JS";

struct Bed {
    test::TemporaryDirectory folder{"fee-button-bench"};
    test::EParavoloSite site;
    std::shared_ptr<WebDriver> browser = test::start_test_browser(folder / "downloads");
    // Runs before the members are destroyed, so the browser quits while the site and the download
    // folder still exist.
    ~Bed() { browser->quit(); }
};

void BM_FindActionButton(benchmark::State& state) {
    // Local, so each call of this function starts from a fresh page. On a shared page the script
    // would add its 17 buttons again at every call.
    Bed bed;
    bed.site.configure(test::EParavoloSite::zero_delays());
    bed.browser->get(bed.site.page("confirm.htm"));
    // The script answers how many elements match after the insertion: 4 + 17 = 21.
    const long candidates = bed.browser->execute_script(ADD_BUTTONS_SCRIPT).get<long>();
    EParavoloWorkflow workflow({"Γ. Παπαδόπουλος", "123456789", "Παπαδόπουλος", "Γιώργος", "Νικόλαος"}, "",
                               "Chrome", nullptr, nullptr, bed.site.server().endpoints());
    // Hands the workflow the browser that already shows the prepared page, so the search can be
    // called by itself.
    workflow.driver = bed.browser;
    // The command counter belongs to RemoteWebDriver; a driver of another type makes this cast
    // throw std::bad_cast.
    const auto& remote = dynamic_cast<const RemoteWebDriver&>(*bed.browser);
    // Read after the page is set up, so loading it and running the script are not counted as
    // polling.
    const long commands_before = remote.command_count();
    for (auto _ : state) {
        if (!workflow._find_action_button(FINAL_SUBMIT_LABEL)) state.SkipWithError("no button found");
    }
    state.counters["candidates"] = static_cast<double>(candidates);
    // For example, 60 commands over 20 polls give 3 per poll.
    state.counters["commands_per_poll"] = static_cast<double>(remote.command_count() - commands_before) /
                                          static_cast<double>(state.iterations());
    // Drops the workflow's share before its destructor runs; quitting the browser is left to Bed.
    workflow.driver.reset();
}
BENCHMARK(BM_FindActionButton)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    pelora::test::isolate_home();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
