#pragma once
// Distances compared by their squares: for a square s >= 0 (dx * dx + dy * dy
// computed in that order, as the distance rows and EuclideanDistance compute
// it before the root), sqrt(s) <= t exactly when s <= SquaredLimit(t). The
// root is correctly rounded and does not decrease with s, so the squares whose
// root does not exceed t run up to one largest square, found a step or two
// from t * t.
#include <cmath>

// True when SquaredLimit(t) may be used: t positive and far from the ends of
// the range (its square a normal number).
inline bool HasSquaredLimit(double t)
{
    return t >= 1e-140 && t <= 1e140;
}

inline double SquaredLimit(double t)
{
    double s = t * t;
    while (s > 0.0 && std::sqrt(s) > t)
        s = std::nextafter(s, 0.0);
    for (;;) {
        const double up = std::nextafter(s, HUGE_VAL);
        if (!(up < HUGE_VAL) || std::sqrt(up) > t)
            break;
        s = up;
    }
    return s;
}
