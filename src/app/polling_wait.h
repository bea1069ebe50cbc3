#pragma once
// The polling wait that every browser step uses.
//
// The condition is evaluated at once. A result that is neither false nor empty
// ends the wait and is returned. Otherwise the wait sleeps one interval; when
// the limit has passed by then it ends with WaitTimeoutError, else it evaluates
// again. An exception of type NotYet (for browser steps: no such element) counts
// as "not yet"; any other exception ends the wait at once and propagates.
//
// Inside a run (run_stop.h), a stop ends the wait at once with RunStoppedError:
// it is checked before every evaluation and wakes the sleep.
#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "app/run_stop.h"
#include "app/timeouts.h"

namespace pelora {

// A polling wait that ran out of time. The window shows it as a page that was
// too slow to respond.
class WaitTimeoutError : public std::runtime_error {
public:
    explicit WaitTimeoutError(const std::string& what = "polling wait timed out")
        : std::runtime_error(what) {}
};

// Marker for a wait in which no exception counts as "not yet".
struct NoNotYetError {};

namespace detail {
template <class T>
concept HasEmpty = requires(const T& v) {
    v.empty();
};

template <class T>
bool satisfied(const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        return value;
    } else if constexpr (requires { value.has_value(); }) {
        if (!value.has_value()) return false;
        if constexpr (std::is_same_v<std::remove_cvref_t<decltype(*value)>, bool>)
            return *value;
        else if constexpr (HasEmpty<std::remove_cvref_t<decltype(*value)>>)
            return !value->empty();
        else
            return true;
    } else if constexpr (HasEmpty<T>) {
        return !value.empty();
    } else {
        return static_cast<bool>(value);
    }
}
}  // namespace detail

// The polling wait with a judge for the condition's errors: `not_yet()` is
// called inside the catch block of every exception the condition throws and
// returns true when the exception counts as "not yet"; otherwise, or when it
// throws, the wait ends with that exception.
template <class Condition, class Judge>
auto poll_until_judged(Condition&& condition, Duration limit, Duration interval, Judge&& not_yet) {
    using Result = std::remove_cvref_t<decltype(condition())>;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    RunStop* const stop = current_run_stop();
    for (;;) {
        if (stop != nullptr) stop->throw_if_stopped();
        std::optional<Result> result;
        try {
            result.emplace(condition());
        } catch (...) {
            if (!not_yet()) throw;
        }
        if (result && detail::satisfied(*result)) return std::move(*result);
        if (stop != nullptr) {
            stop->sleep_for(interval);
        } else {
            std::this_thread::sleep_for(interval);
        }
        if (std::chrono::steady_clock::now() >= deadline) throw WaitTimeoutError();
    }
}

template <class NotYet = NoNotYetError, class Condition>
auto poll_until(Condition&& condition, Duration limit, Duration interval) {
    return poll_until_judged(std::forward<Condition>(condition), limit, interval, [] {
        if constexpr (std::is_same_v<NotYet, NoNotYetError>) {
            return false;
        } else {
            try {
                throw;
            } catch (const NotYet&) {
                return true;
            } catch (...) {
                return false;
            }
        }
    });
}

}  // namespace pelora
