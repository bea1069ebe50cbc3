#pragma once
// A thread-safe first-in-first-out queue without a size limit. Workers put,
// the GUI thread drains it on a timer without ever blocking.
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace pelora {

template <class T>
class EventQueue {
public:
    void put(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    // The oldest entry, or nothing when the queue is empty. Never blocks.
    std::optional<T> try_get() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};

}  // namespace pelora
