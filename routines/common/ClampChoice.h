#pragma once
// Named choices against the entries a list offers, first to last (a
// parameter file may hold any index).
#include <algorithm>
#include <string>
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

// The same against the choice's own values (ChoicesOf beside its enum).
template <class E> E ClampChoice(E value)
{
    const auto [first, last] = ChoicesOf(E {});
    return ClampChoice(value, first, last);
}
template <class E> bool IsChoiceWithin(E value)
{
    const auto [first, last] = ChoicesOf(E {});
    return IsChoiceWithin(value, first, last);
}

// Why a routine cannot take the choice: "<what> 7 is none of 0, 1, 2." for a
// value outside its values, empty for one of them (a routine refuses a
// value its switches do not know rather than run as none of them).
template <class E> std::string UnknownChoice(E value, const std::string& what)
{
    if (IsChoiceWithin(value))
        return std::string();
    const auto [first, last] = ChoicesOf(E {});
    using I = std::underlying_type_t<E>;
    std::string allowed;
    for (I v = static_cast<I>(first); v <= static_cast<I>(last); ++v)
        allowed += (allowed.empty() ? "" : ", ") + std::to_string(v);
    return what + " " + std::to_string(static_cast<I>(value)) + " is none of " + allowed + ".";
}
