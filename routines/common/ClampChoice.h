#pragma once
// Named choices against the entries a list offers, first to last (a
// parameter file may hold any index).
#include <algorithm>
#include <type_traits>

// The choice brought into the entries: one below the first becomes the
// first, one above the last the last.
template <class E> E ClampChoice(E value, E first, E last)
{
    static_assert(std::is_enum_v<E>, "a named choice");
    using I = std::underlying_type_t<E>;
    return static_cast<E>(std::clamp(static_cast<I>(value), static_cast<I>(first), static_cast<I>(last)));
}

// Whether the choice is one of the entries.
template <class E> bool IsChoiceWithin(E value, E first, E last)
{
    static_assert(std::is_enum_v<E>, "a named choice");
    using I = std::underlying_type_t<E>;
    return static_cast<I>(value) >= static_cast<I>(first) && static_cast<I>(value) <= static_cast<I>(last);
}
