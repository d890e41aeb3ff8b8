#pragma once
// What a search leaves behind when the next one starts (a page of a thousand rows is some
// fifteen thousand strings, each freed on its own) is freed on a thread of its own at the
// lowest priority, so the window does not pay for the page before while the next one is on
// its way. Values are freed in the order given, all of them before the program ends.
// Only values whose parts may be freed on any thread (Qt's shared values, plain data) are
// handed over; nothing that still runs or holds a handle another thread uses.
#include <memory>
#include <type_traits>
#include <utility>

namespace hh {

namespace detail {
void release_later(std::shared_ptr<void> held);
}

// Takes value (moved in) and frees it later on the release thread.
template <class T>
void release_in_background(T&& value)
{
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    detail::release_later(std::make_shared<std::decay_t<T>>(std::move(value)));
}

// Waits until every value handed over so far is freed (for tests and benches that count
// what is left).
void wait_for_background_release();

} // namespace hh
