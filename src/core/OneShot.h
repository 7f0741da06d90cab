// A one-shot promise: fulfilled or failed at most once, awaited by any number of coroutines. Copies
// share one state. Later attempts to settle it are refused (they return false) and change nothing.
#pragma once

#include "core/Async.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zendry::async {

template<typename T>
class OneShot {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State : detail::Signal {
        bool settled = false;
        std::optional<Stored> value;
        std::exception_ptr error;
    };

public:
    OneShot() : d(std::make_shared<State>()) {}

    bool isSettled() const { return d->settled; }

    template<typename U = T>
        requires(!std::is_void_v<U>)
    bool fulfil(U value) const {
        if (d->settled) return false;
        d->value.emplace(std::move(value));
        return settle();
    }
    template<typename U = T>
        requires std::is_void_v<U>
    bool fulfil() const {
        if (d->settled) return false;
        d->value.emplace();
        return settle();
    }
    bool fail(std::exception_ptr error) const {
        if (d->settled) return false;
        d->error = std::move(error);
        return settle();
    }

    QCoro::Task<T> wait() const {
        auto st = d;
        if (!st->settled) co_await qCoro(static_cast<detail::Signal *>(st.get()), &detail::Signal::fired);
        if (st->error) std::rethrow_exception(st->error);
        // A copy: co_return of an lvalue would move out of the shared value.
        if constexpr (!std::is_void_v<T>) co_return T(*st->value);
    }

private:
    bool settle() const {
        d->settled = true;
        auto keep = d; // an awaiter resumed by the signal may drop the last other copy
        emit keep->fired();
        return true;
    }
    std::shared_ptr<State> d;
};

} // namespace zendry::async
