#pragma once
// What a search leaves behind when the next one starts (a page of a thousand rows is some
// fifteen thousand strings, each freed on its own) is freed on the window's thread a slice
// at a time whenever its loop has nothing else to do, mostly while the next page is on its
// way: the click and the new page do not pay for it, and no other thread takes a core or
// the allocator's lock from them. Without an application the values are freed at once;
// whatever is left when the application goes is freed then.
#include <QList>

#include <functional>
#include <memory>

namespace hh {

namespace detail {
// Runs step on the window's thread when its loop is idle, again while it returns true.
void add_idle_step(std::function<bool()> step);
}

// Takes values (moved in) and frees them later, a few dozen at a time. A list still shared
// with another owner is only let go: that owner frees it.
template <class T>
void release_when_idle(QList<T>&& values)
{
    constexpr qsizetype kSlice = 64;
    auto held = std::make_shared<QList<T>>(std::move(values));
    detail::add_idle_step([held] {
        if (!held->isDetached() || held->size() <= kSlice) {
            held->clear();
            return false;
        }
        held->resize(held->size() - kSlice);
        return true;
    });
}

// Frees every value handed over so far, now (for tests and benches that count what is left).
void release_idle_now();

} // namespace hh
