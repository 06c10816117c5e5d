#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace platform {

// Reports an error caught by a guarded handler: through Application::handleException when the
// application object is ours, on stderr otherwise.
void reportHandlerError(const std::exception& error) noexcept;
void reportUnknownHandlerError() noexcept;

template <class F>
class GuardedHandler {
public:
    explicit GuardedHandler(F f) : f_(std::move(f)) {}

    // Callable with exactly the arguments F takes, so that Qt's connect() passes the right ones.
    template <class... Args>
    auto operator()(Args&&... args) const
        -> decltype(void(std::declval<F&>()(std::forward<Args>(args)...))) {
        try {
            f_(std::forward<Args>(args)...);
        } catch (const std::exception& e) {
            reportHandlerError(e);
        } catch (...) {
            reportUnknownHandlerError();
        }
    }

private:
    mutable F f_;
};

// Wraps an event handler so that no exception leaves it: the error goes to the application's
// default error handler and the program goes on. Every handler connection uses it.
template <class F>
auto guarded(F f) {
    return GuardedHandler<std::decay_t<F>>(std::move(f));
}

}  // namespace platform
