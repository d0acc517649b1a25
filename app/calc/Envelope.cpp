#include "app/calc/Envelope.h"

#include <algorithm>
#include <cstddef>

CEnvelope EnvelopeOf(std::span<double> values, const CEnvelopeIndexes& at)
{
    CEnvelope e;
    if (values.empty())
        return e;
    const int last = static_cast<int>(values.size()) - 1;
    const std::size_t q0 = static_cast<std::size_t>(std::clamp(at.p005, 0, last));
    const std::size_t q1 = static_cast<std::size_t>(std::clamp(at.p025, 0, last));
    const std::size_t q2 = static_cast<std::size_t>(std::clamp(at.p975, 0, last));
    const std::size_t q3 = static_cast<std::size_t>(std::clamp(at.p995, 0, last));
    const auto b = values.begin();
    if (q0 <= q1 && q1 <= q2 && q2 <= q3) {
        // Only the four order statistics are needed: each is put in its place
        // by a selection within the part the one before left.
        std::nth_element(b, b + static_cast<std::ptrdiff_t>(q2), values.end());
        if (q1 < q2)
            std::nth_element(b, b + static_cast<std::ptrdiff_t>(q1), b + static_cast<std::ptrdiff_t>(q2));
        if (q0 < q1)
            std::nth_element(b, b + static_cast<std::ptrdiff_t>(q0), b + static_cast<std::ptrdiff_t>(q1));
        if (q3 > q2)
            std::nth_element(
                b + static_cast<std::ptrdiff_t>(q2) + 1, b + static_cast<std::ptrdiff_t>(q3), values.end());
    } else {
        std::sort(b, values.end());
    }
    e.p005 = values[q0];
    e.p025 = values[q1];
    e.p975 = values[q2];
    e.p995 = values[q3];
    return e;
}
