#pragma once
// One entry of a worker's event queue: a kind ("status", "prompt", "complete",
// "error", ...) and its payload. Each window defines its concrete payload set,
// since the payloads name results of several features.
#include <string>
#include <variant>

#include "app/event_queue.h"

namespace pelora {

template <class... Payloads>
struct WorkerEvent {
    std::string kind;
    std::variant<std::monostate, Payloads...> payload;
};

template <class... Payloads>
using WorkerEventQueue = EventQueue<WorkerEvent<Payloads...>>;

}  // namespace pelora
