#pragma once
// A named choice brought into the entries a list offers, first to last (a
// parameter file may hold any index: one below the first becomes the first,
// one above the last the last).
#include <algorithm>
#include <type_traits>

template <class E> E ClampChoice(E value, E first, E last)
{
    static_assert(std::is_enum_v<E>, "a named choice");
    using I = std::underlying_type_t<E>;
    return static_cast<E>(std::clamp(static_cast<I>(value), static_cast<I>(first), static_cast<I>(last)));
}
