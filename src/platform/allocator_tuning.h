#pragma once
// How the C library's allocator treats freed memory, set once at start-up.
//
// glibc keeps small freed blocks in "fast" lists and merges them only on a
// later, larger request or free in the same heap, holding that heap's lock
// for as long as the merge takes. A backup job frees the hundreds of
// thousands of small blocks of 100,000 profiles on its own thread; the merge
// then came tens of milliseconds later, after the job had told the window it
// had ended, and the window, freeing the job's last event from the same heap,
// waited for that lock: event-loop stalls of 50-110 ms right at the end of an
// import. Without the fast lists each free merges at once, on the thread that
// frees, and a thread's small-block cache still serves the hot paths.

namespace pelora {

// Call first thing in main(), before any thread starts. Nothing to do where
// the allocator keeps no such lists (Windows).
void merge_freed_memory_at_once();

}  // namespace pelora
