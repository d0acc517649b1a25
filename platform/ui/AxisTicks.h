#pragma once
// Tick marks of a graph's axis and their numbers: at round values (steps of
// 1, 2 or 5 times a power of ten, five to ten of them over the range), or at
// the multiples of a bin width for graphs drawn by bin. The numbers carry no
// more decimals than the step needs.
#include <string>
#include <vector>

struct CAxisTicks {
    std::vector<double> values; // ascending, all within the range
    double step = 0.0;
    int decimals = 0; // of the numbers shown
};

// Round ticks from minimum to maximum (at most ten; none when the range is
// empty or not finite).
CAxisTicks RoundTicks(double minimum, double maximum);
// Ticks at the multiples of the bin width that lie within the range; with
// many bins, every second, fifth, tenth ... bin.
CAxisTicks BinTicks(double minimum, double maximum, double width);
// The bin width of x values that are consecutive multiples of one width
// (the correlogram's bin distances, a list of lags); 0 when they are not.
double BinWidth(const std::vector<double>& x);
// A tick's number with the ticks' decimals ("0" rather than "-0").
std::string FormatTick(double value, int decimals);
