#include "platform/ui/AxisTicks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
constexpr int kMostTicks = 10;
// Every bin has its tick up to this many bins.
constexpr int kMostBinTicks = 12;

// The multiples of step within the range, as whole multiples so that no
// error adds up from one tick to the next.
std::vector<double> Multiples(double minimum, double maximum, double step)
{
    std::vector<double> values;
    const double slack = (maximum - minimum) * 1e-9;
    const double first = std::ceil((minimum - slack) / step);
    const double last = std::floor((maximum + slack) / step);
    for (double k = first; k <= last; k += 1.0)
        values.push_back(k * step);
    return values;
}

int Count(double minimum, double maximum, double step)
{
    const double slack = (maximum - minimum) * 1e-9;
    return static_cast<int>(std::floor((maximum + slack) / step) - std::ceil((minimum - slack) / step)) + 1;
}

// Decimals that show every multiple of the step exactly: none for 1, 2, 5,
// 10 ...; one for 0.1, 0.2, 0.5; and so on.
int StepDecimals(double step)
{
    int decimals = 0;
    while (decimals < 12
        && std::fabs(step * std::pow(10.0, decimals) - std::round(step * std::pow(10.0, decimals))) > 1e-6)
        ++decimals;
    return decimals;
}
} // namespace

CAxisTicks RoundTicks(double minimum, double maximum)
{
    CAxisTicks ticks;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum))
        return ticks;
    // From the power of ten below a tenth of the range up, the first step
    // of 1, 2 or 5 that gives no more than ten ticks.
    double power = std::pow(10.0, std::floor(std::log10((maximum - minimum) / kMostTicks)));
    for (;;) {
        for (double factor : {1.0, 2.0, 5.0}) {
            const double step = factor * power;
            if (Count(minimum, maximum, step) <= kMostTicks) {
                ticks.step = step;
                ticks.decimals = StepDecimals(step);
                ticks.values = Multiples(minimum, maximum, step);
                return ticks;
            }
        }
        power *= 10.0;
    }
}

CAxisTicks BinTicks(double minimum, double maximum, double width)
{
    CAxisTicks ticks;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(maximum > minimum) || !(width > 0.0))
        return ticks;
    // Every bin, or every m-th with m from 2, 5, 10, 20, 50 ...
    double every = 1.0;
    for (double power = 1.0; Count(minimum, maximum, every * width) > kMostBinTicks;) {
        if (every == power)
            every = 2.0 * power;
        else if (every == 2.0 * power)
            every = 5.0 * power;
        else {
            power *= 10.0;
            every = power;
        }
    }
    ticks.step = every * width;
    ticks.values = Multiples(minimum, maximum, ticks.step);
    // The bin distances are rarely round: as many decimals as show the
    // width to a hundredth of itself, and no more than it has.
    const int needed = std::max(0, 2 - static_cast<int>(std::floor(std::log10(width))));
    ticks.decimals = std::min(needed, StepDecimals(width));
    return ticks;
}

double BinWidth(const std::vector<double>& x)
{
    if (x.size() < 2)
        return 0.0;
    const double width = x[1] - x[0];
    if (!std::isfinite(width) || !(width > 0.0))
        return 0.0;
    const double tolerance = width * 1e-6;
    for (std::size_t i = 1; i < x.size(); ++i)
        if (std::fabs(x[i] - x[i - 1] - width) > tolerance)
            return 0.0;
    // The first is a multiple of the width too (bins counted from 0).
    const double first = x[0] / width;
    if (std::fabs(first - std::round(first)) > 1e-6)
        return 0.0;
    return width;
}

std::string FormatTick(double value, int decimals)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string out = text;
    // A value that rounds to zero is shown without its sign.
    if (out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos)
        out.erase(0, 1);
    return out;
}
