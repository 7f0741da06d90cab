// Stores a new value in an observable property and emits its change signal, only when the value
// differs from the stored one.
#pragma once

namespace zendry {

template<typename T, typename Owner, typename Signal>
bool assignAndNotify(T &member, const T &value, Owner *owner, Signal signal) {
    if (member == value) return false;
    member = value;
    emit(owner->*signal)();
    return true;
}

} // namespace zendry
