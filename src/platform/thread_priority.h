#pragma once
// Long background work (a backup's export or import) runs below the window's
// priority: on two cores, work that keeps both busy would otherwise delay the
// window's event loop by tens of milliseconds at a time.

namespace pelora {

// Lowers the calling thread's scheduling priority for the rest of its life.
// Threads it starts afterwards (a database's sorter threads) start with it on
// Linux. Best effort: a refusal leaves the priority as it was.
void lower_this_thread_priority();

}  // namespace pelora
