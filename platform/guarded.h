#pragma once
// Every slot, event handler and page-completion callback runs its work through guarded(),
// so a failure ends that handler and is shown in the one error report instead of
// unwinding through Qt's own frames (which Qt does not support).
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

namespace hh {

// Receives the text of a failure. The main program installs the message box; tests may
// install a recorder. Without one, failures go to the Qt warning log.
using ErrorReporter = std::function<void(const QString& text)>;
void set_error_reporter(ErrorReporter reporter);

// Runs action; a thrown error is reported and swallowed here, and only here. Returns
// whether the action completed.
bool guarded(const std::function<void()>& action) noexcept;

// Wraps a callable for connect(): every call runs guarded. A callable that takes none of
// the signal's arguments (a clicked(bool) handled by a plain handler) is called without them.
template <class F>
auto guarded_slot(F f)
{
    return [f = std::move(f)](auto&&... args) {
        guarded([&] {
            if constexpr (std::is_invocable_v<F&, decltype(args)...>)
                f(std::forward<decltype(args)>(args)...);
            else
                f();
        });
    };
}

} // namespace hh
