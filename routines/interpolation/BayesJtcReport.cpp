/*
 * Turns finished diagnostics results into report text, either as lines for the display or as one
 * string for a file. Nothing is calculated here: tallies, values and summaries are taken from
 * CDiagnosticsResult as they stand. Contests and Tables serve both forms and switch wording by a
 * flag, while the constants hold the printf formats and the index lists that move values from
 * calculation order to report order. The number of filters selects headers and contest texts, and
 * whether it is 0 selects short or long rows. The file's distance table travels as one marked
 * string, which BayesFileReport unpacks when it joins the lines.
 */
#include "routines/interpolation/BayesJtcReport.h"

#include <cstdio>

#include "data/StringUtil.h"
#include "routines/common/ReportLines.h"

namespace {
// The table columns: values and percentiles, and distances, in the order
// of the report.
const int kValueColumns[9] = {BJ_JTC, BJ_OJTC, BJ_O, BJ_PRODUCT, BJ_RISK, BJ_JTC_F, BJ_OJTC_F, BJ_PRODUCT_F, BJ_RISK_F};
// Indexes into the distance list, where Cmd sits at 6 and pushes every later surface up by one:
// the filtered product is surface 10 but distance 11, and the filtered risk is 9 but 10. Entries 4
// (the average) and 9 (the filtered O) are calculated but have no column.
const int kDistanceColumns[10] = {0, 1, 2, 5, 3, BJ_DIST_CMD, 7, 8, 11, 10};
// The contest entries in the order of the report.
const int kTallyOrder[9] = {0, 1, 2, 4, 3, 5, 6, 8, 7};
// As kTallyOrder, with the tally at 5 belonging to Cmd, so the filtered entries start at 6 and not
// 5. The product line reads entry 4 and the risk line entry 3, because the report prints the
// product first.
const int kClosestOrder[10] = {0, 1, 2, 4, 3, 5, 6, 7, 9, 8};

// Passes ten numbers whatever the format asks for; printf ignores surplus arguments, so one
// function serves rows of 5, 6, 9 and 10 columns. v must therefore have ten readable entries,
// which Columns provides, and a format may hold no more than ten double conversions and no other
// kind.
std::string Print(const char* format, const double* v)
{
    // snprintf cuts a longer text to 2047 characters and still terminates it. The longest row
    // takes fewer than 300 characters with ordinary numbers, so only extreme values reach the
    // limit.
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
    return buffer;
}

// As Print, for rows that begin with a number and an ID: the format must take an int, a string and
// then the doubles, in that order. The %05d in the row formats prints 7 as 00007, and %10s
// right-aligns the ID; a longer ID is not cut but moves the rest of its row to the right.
std::string PrintRow(const char* format, int k, const std::string& id, const double* v)
{
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, format, k, id.c_str(), v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                  v[9]);
    return buffer;
}

// Formats one contest line. Tallies are doubles because tied methods share a point: two methods
// level for one offender add 0.5 each. The blank flag in "% 12.3f" keeps a place for the sign, and
// the width of 12 lines the numbers up after the colon.
std::string Tally(const char* format, double value)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

struct Texts {
    const char* highest[9];
    const char* lowest[9];
    const char* closest[10];
};

// The contest lines: [0] no filter, [1] F1, [2] F1*F2; the filter lines
// follow the five (six) of every variant.
const char* const kHighestDisplay[5] = {
    " Jtc produces the highest probability..............................:% 12.3f",
    " O|Jtc produces the highest probability............................:% 12.3f",
    " O produces the highest probability................................:% 12.3f",
    " Product of Jtc * O|Jtc produces the highest probability...........:% 12.3f",
    " Bayesian risk produces highest probability........................:% 12.3f"};
// The file's wording of the same five lines in the same order: each filler is one dot shorter, and
// the risk line has an extra "the". A changed line must keep its single double conversion, since
// Tally passes exactly one value.
const char* const kHighestFile[5] = {
    " Jtc produces the highest probability.............................:% 12.3f",
    " O|Jtc produces the highest probability...........................:% 12.3f",
    " O produces the highest probability...............................:% 12.3f",
    " Product of Jtc * O|Jtc produces the highest probability..........:% 12.3f",
    " Bayesian risk produces the highest probability...................:% 12.3f"};
// Four lines and not five, because the filtered O is not a contestant. Display and file share
// these texts, so an edit here shows up in both.
const char* const kHighestF1F2[4] = {
    " Jtc*F1*F2 produces the highest probability........................:% 12.3f",
    " O|Jtc*F1*F2 produces the highest probability......................:% 12.3f",
    " Product of Jtc * O|Jtc*F1*F2 produces the highest probability.....:% 12.3f",
    " Bayesian risk*F1*F2 produces highest probability..................:% 12.3f"};
// The display's lines for one filter; the order must stay Jtc, O|Jtc, product, risk to match the
// second part of kTallyOrder.
const char* const kHighestF1[4] = {
    " Jtc*F1 produces the highest probability...........................:% 12.3f",
    " O|Jtc*F1 produces the highest probability.........................:% 12.3f",
    " Product of Jtc * O|Jtc*F1 produces the highest probability........:% 12.3f",
    " Bayesian risk*F1 produces highest probability.....................:% 12.3f"};
// Differs from kHighestF1 only in the filler of the product line, which has two blanks among its
// dots. The length is the same, so the colons still line up.
const char* const kHighestF1File[4] = {
    " Jtc*F1 produces the highest probability...........................:% 12.3f",
    " O|Jtc*F1 produces the highest probability.........................:% 12.3f",
    " Product of Jtc * O|Jtc*F1 produces the highest probability.  .....:% 12.3f",
    " Bayesian risk*F1 produces highest probability.....................:% 12.3f"};

const char* const kLowestDisplay[5] = {
    " Jtc produces the lowest percentile................................:% 12.3f",
    " O|Jtc produces the lowest percentile..............................:% 12.3f",
    " O produces the lowest percentile..................................:% 12.3f",
    " Product of Jtc * O|Jtc produces the lowest percentile.............:% 12.3f",
    " Bayesian risk produces lowest percentile..........................:% 12.3f"};
// The gaps in the dots belong to the display text; the file takes the unbroken kLowestF1F2File
// instead. Both are equally long, so the numbers fall in the same column.
const char* const kLowestF1F2[4] = {
    " Jtc*F1*F2 produces the lowest percentile................. ........:% 12.3f",
    " O|Jtc*F1*F2 produces the lowest percentile.............. .........:% 12.3f",
    " Product of Jtc * O|Jtc*F1*F2 produces the lowest percentile.......:% 12.3f",
    " Bayesian risk*F1*F2 produces lowest percentile............ .......:% 12.3f"};
const char* const kLowestF1[4] = {
    " Jtc*F1 produces the lowest percentile........... .................:% 12.3f",
    " O|Jtc*F1 produces the lowest percentile............. .............:% 12.3f",
    " Product of Jtc * O|Jtc*F1 produces the lowest percentile..........:% 12.3f",
    " Bayesian risk*F1 produces lowest percentile....... ...............:% 12.3f"};
// One dot shorter than the display's lines, as with kHighestFile, so in the file the colons of the
// filter lines stand one place to the right of these.
const char* const kLowestFile[5] = {
    " Jtc produces the lowest percentile...............................:% 12.3f",
    " O|Jtc produces the lowest percentile.............................:% 12.3f",
    " O produces the lowest percentile.................................:% 12.3f",
    " Product of Jtc * O|Jtc produces the lowest percentile............:% 12.3f",
    " Bayesian risk produces the lowest percentile.....................:% 12.3f"};
const char* const kLowestF1F2File[4] = {
    " Jtc*F1*F2 produces the lowest percentile..........................:% 12.3f",
    " O|Jtc*F1*F2 produces the lowest percentile........................:% 12.3f",
    " Product of Jtc * O|Jtc*F1*F2 produces the lowest percentile.......:% 12.3f",
    " Bayesian risk*F1*F2 produces lowest percentile....................:% 12.3f"};
const char* const kLowestF1File[4] = {
    " Jtc*F1 produces the lowest percentile.............................:% 12.3f",
    " O|Jtc*F1 produces the lowest percentile...........................:% 12.3f",
    " Product of Jtc * O|Jtc*F1 produces the lowest percentile..........:% 12.3f",
    " Bayesian risk*F1 produces lowest percentile.......................:% 12.3f"};

// Cmd comes last and makes this block six lines long, where the other two contests have five.
// There is no separate file version: both reports print these texts.
const char* const kClosest[6] = {
    " Jtc produces the closest distance.................................:% 12.3f",
    " O|Jtc produces the closest distance...............................:% 12.3f",
    " O produces the closest distance...................................:% 12.3f",
    " Product of Jtc * O|Jtc produces the closest distance..............:% 12.3f",
    " Bayesian risk produces the closest distance.......................:% 12.3f",
    " Cmd produces the closest distance.................................:% 12.3f"};
// These follow the six lines above, so line i here takes its tally through kClosestOrder[6 + i]:
// the product line, i = 2, reads closest[9].
const char* const kClosestF1F2[4] = {
    " Jtc*F1*F2 produces the closest distance...........................:% 12.3f",
    " O|Jtc*F1*F2 produces the closest distance.........................:% 12.3f",
    " Product of Jtc * O|Jtc*F1*F2 produces the closest distance........:% 12.3f",
    " Bayesian risk*F1*F2 produces the closest distance.................:% 12.3f"};
const char* const kClosestF1[4] = {
    " Jtc*F1 produces the closest distance..............................:% 12.3f",
    " O|Jtc*F1 produces the closest distance............................:% 12.3f",
    " Product of Jtc * O|Jtc*F1 produces the closest distance...........:% 12.3f",
    " Bayesian risk*F1 produces the closest distance....................:% 12.3f"};

// The three contest blocks, one empty line apart.
void Contests(const CDiagnosticsResult& r, bool file, std::vector<std::string>& out)
{
    // Used as a flag and as a selector, and it must be 0, 1 or 2: Tables indexes arrays of three
    // header variants with the same number without a check.
    const int f = r.filters;
    out.push_back(" Number of times where:");
    const char* const* base = file ? kHighestFile : kHighestDisplay;
    for (int i = 0; i < 5; ++i)
        out.push_back(Tally(base[i], r.highest[kTallyOrder[i]]));
    if (f) {
        // With two filters both reports use the same texts; only the single-filter lines have a
        // version for the file.
        const char* const* more = f == 2 ? kHighestF1F2 : (file ? kHighestF1File : kHighestF1);
        // The filter lines continue the order list after its first five entries: i = 2, the
        // product, takes kTallyOrder[7] = 8, and i = 3, the risk, takes kTallyOrder[8] = 7.
        for (int i = 0; i < 4; ++i)
            out.push_back(Tally(more[i], r.highest[kTallyOrder[5 + i]]));
    }
    out.push_back("");
    out.push_back(" Number of times where:");
    base = file ? kLowestFile : kLowestDisplay;
    for (int i = 0; i < 5; ++i)
        out.push_back(Tally(base[i], r.lowest[kTallyOrder[i]]));
    if (f) {
        // Unlike the highest block, this one has its own file texts for two filters as well, hence
        // the four-way choice.
        const char* const* more =
            f == 2 ? (file ? kLowestF1F2File : kLowestF1F2) : (file ? kLowestF1File : kLowestF1);
        for (int i = 0; i < 4; ++i)
            out.push_back(Tally(more[i], r.lowest[kTallyOrder[5 + i]]));
    }
    out.push_back("");
    out.push_back(" Number of times where:");
    for (int i = 0; i < 6; ++i)
        out.push_back(Tally(kClosest[i], r.closest[kClosestOrder[i]]));
    if (f) {
        // The file flag plays no part here, since the closest-distance texts are common to both
        // reports. No empty line is added after this block; the callers put in the spacing they
        // want.
        const char* const* more = f == 2 ? kClosestF1F2 : kClosestF1;
        for (int i = 0; i < 4; ++i)
            out.push_back(Tally(more[i], r.closest[kClosestOrder[6 + i]]));
    }
}

// Picks the report's columns out of a list in calculation order: with kValueColumns, v[3] receives
// entry 5, the product. `from` must reach the largest index used: entry 5 for values without
// filters and 10 with them, 6 and 11 for distances.
void Columns(const std::vector<double>& from, const int* columns, int count, double* v)
{
    // Fills all ten places, with 0.0 after the last column, because Print and PrintRow read all
    // ten even when the format shows fewer. The test on count comes before columns[i] is read,
    // which matters for kValueColumns: it has nine entries, so columns[9] must not be touched.
    for (int i = 0; i < 10; ++i)
        v[i] = i < count ? from[static_cast<std::size_t>(columns[i])] : 0.0;
}

// Indexed by the number of filters, since one filter and two need different headings. The row
// formats below need only two variants, because both filtered cases have the same number of
// columns.
const char* const kValueHeader[3] = {
    " Offender    Offender ID        P(Jtc)         P(O|Jtc)            P(O)        P(Jtc)*P(O|Jtc)    P(Bayes Risk)",
    " Offender    Offender ID        P(Jtc)         P(O|Jtc)            P(O)        P(Jtc)*P(O|Jtc)    P(Bayes Risk)    P(Jtc)*F1        P(O|Jtc)*F1       P(Jtc)*P(O|Jtc)*F1    P(Bayes Risk)*F1",
    " Offender    Offender ID        P(Jtc)         P(O|Jtc)            P(O)        P(Jtc)*P(O|Jtc)    P(Bayes Risk)   P(Jtc)*F1*F2     P(O|Jtc)*F1*F2    P(Jtc)*P(O|Jtc)*F1*F2  P(Bayes Risk)*F1*F2"};
// These strings are built by function calls during static initialisation, before main. Code run by
// another file's static initialisers must not depend on them, as the order between files is not
// fixed. The run lengths are matched by hand to the heading of the same index, so a changed
// heading needs its rule changed too.
const std::string kValueRule[3] = {
    RuleRunsText({1, 9, 3, 11, 6, 10, 4, 14, 6, 10, 4, 16, 4, 13}),
    RuleRunsText({1, 9, 3, 11, 6, 10, 4, 14, 6, 10, 4, 16, 4, 13, 3, 12, 4, 17, 2, 20, 3, 19}),
    RuleRunsText({1, 9, 3, 11, 6, 10, 4, 14, 6, 10, 4, 16, 4, 13, 3, 12, 4, 17, 2, 21, 2, 21})};
// Indexed by 0 without filters and 1 with them: five or nine numbers after the row number and the
// ID. The column order is that of kValueColumns.
const char* const kValueRow[2] = {
    " %05d   %10s        %12.6f    %12.6f       %12.6f     %12.6f    %12.6f",
    " %05d   %10s        %12.6f    %12.6f       %12.6f     %12.6f    %12.6f    %12.6f        %12.6f      %12.6f          %12.6f"};
// The second index runs mean, median, standard deviation, the order in which Tables picks the
// summary lists. The label is padded to take the place of the row number and ID, so the numbers
// stand under those of kValueRow.
const char* const kValueSummary[2][3] = {
    {" Mean                      %12.6f    %12.6f       %12.6f     %12.6f    %12.6f",
     " Median                    %12.6f    %12.6f       %12.6f     %12.6f    %12.6f",
     " Standard deviation        %12.6f    %12.6f       %12.6f     %12.6f    %12.6f"},
    {" Mean                      %12.6f    %12.6f       %12.6f     %12.6f    %12.6f    %12.6f        %12.6f      %12.6f          %12.6f",
     " Median                    %12.6f    %12.6f       %12.6f     %12.6f    %12.6f    %12.6f        %12.6f      %12.6f          %12.6f",
     " Standard deviation        %12.6f    %12.6f       %12.6f     %12.6f    %12.6f    %12.6f        %12.6f      %12.6f          %12.6f"}};

// Each variant is two heading lines and a rule, printed in that order. The second line names the
// method under the "Percentile for" of the first, so the two must be shifted together.
const std::string kPercentHeader[3][3] = {
    {" Offender    Offender ID      Percentile for      Percentile for      Percentile for      Percentile for      Percentile for ",
     "                                 P(Jtc)              P(O|Jtc)             P(O)            P(Jtc)*P(O|Jtc)      P(Bayes Risk) ",
     RuleRunsText({1, 9, 3, 11, 6, 14, 6, 15, 4, 17, 3, 17, 3, 17})},
    {" Offender    Offender ID      Percentile for      Percentile for      Percentile for      Percentile for      Percentile for        Percentile for      Percentile for       Percentile for          Percentile for ",
     "                                 P(Jtc)              P(O|Jtc)             P(O)            P(Jtc)*P(O|Jtc)      P(Bayes Risk)           P(Jtc)*F1          P(O|Jtc)*F1       P(Jtc)*P(O|Jtc)*F1      P(Bayes Risk)*F1",
     RuleRunsText({1, 9, 3, 11, 6, 14, 6, 15, 4, 17, 3, 17, 3, 17, 6, 15, 4, 17, 2, 22, 2, 22})},
    {" Offender    Offender ID      Percentile for      Percentile for      Percentile for      Percentile for      Percentile for        Percentile for      Percentile for       Percentile for          Percentile for ",
     "                                 P(Jtc)              P(O|Jtc)             P(O)            P(Jtc)*P(O|Jtc)      P(Bayes Risk)         P(Jtc)*F1*F2       P(O|Jtc)*F1*F2    P(Jtc)*P(O|Jtc)*F1*F2     P(Bayes Risk)*F1*F2",
     RuleRunsText({1, 9, 3, 11, 6, 14, 6, 15, 4, 17, 3, 17, 3, 17, 6, 15, 4, 17, 2, 22, 2, 23})}};
// The doubled %% prints a percent sign after each number. The numbers are printed unscaled, so
// 12.5 appears as 12.500000%.
const char* const kPercentRow[2] = {
    " %05d   %10s        %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%% ",
    " %05d   %10s        %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%"};
const char* const kPercentSummary[2][3] = {
    {" Mean                      %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%  ",
     " Median                    %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%  ",
     " Standard deviation        %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%  "},
    {" Mean                      %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%",
     " Median                    %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%",
     " Standard deviation        %12.6f%%       %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%        %12.6f%%"}};

// Each variant is a heading and its rule. Cmd follows the risk as the sixth column in all three,
// ahead of the filtered methods, which is the order of kDistanceColumns.
const std::string kDistanceHeader[3][2] = {
    {" Offender      Offender ID     Distance(Jtc)      Distance(O|Jtc)        Distance(O)            Distance (Jtc*O|Jtc)            Distance(Bayes Risk)        Distance(Cmd)",
     RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 6, 11, 7, 29, 7, 22, 6, 14})},
    {" Offender      Offender ID     Distance(Jtc)      Distance(O|Jtc)        Distance(O)            Distance (Jtc*O|Jtc)            Distance(Bayes Risk)        Distance(Cmd)        Distance(Jtc*F1)      Distance(O|Jtc*F1)       Distance(Jtc*O|Jtc*F1)        Distance(Bayes Risk*F1)",
     RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 6, 11, 7, 29, 7, 22, 6, 14, 7, 16, 6, 19, 7, 22, 8, 23})},
    {" Offender      Offender ID     Distance(Jtc)      Distance(O|Jtc)        Distance(O)            Distance (Jtc*O|Jtc)            Distance(Bayes Risk)        Distance(Cmd)        Distance(Jtc*F1*F2)   Distance(O|Jtc*F1*F2)   Distance(Jtc*O|Jtc*F1*F2)     Distance(Bayes Risk*F1*F2)",
     RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 6, 11, 7, 29, 7, 22, 6, 14, 8, 18, 4, 21, 3, 25, 5, 27})}};
// Six or ten numbers. A width of 12 with six decimals holds up to 99999.999999; a distance of
// 100000 or more in the output unit takes 13 places and pushes the rest of its row to the right.
// The filtered variant also serves the file, so it must not gain a line break.
const char* const kDistanceRow[2] = {
    " %05d     %10s         %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f",
    " %05d     %10s         %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f               %12.6f"};
const char* const kDistanceSummary[2][3] = {
    {" Mean distance                %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f ",
     " Median distance              %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f ",
     " Standard deviation           %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f "},
    {" Mean distance                %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f ",
     " Median distance              %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f ",
     " Standard deviation           %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f "}};

// The file's own distance texts, each ending where its line break is.
const std::string kFileDistanceHeader[3] = {
    " Offender      Offender_ID     Distance(Jtc)       Distance(O|Jtc)      Distance(O)             Distance (Jtc*O|Jtc)             Distance(Bayes Risk)        Distance(Cmd)\n" +
    RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 4, 13, 7, 31, 6, 22, 6, 14}) + "\n",
    " Offender      Offender ID     Distance(Jtc)      Distance(O|Jtc)        Distance(O)            Distance (Jtc*O|Jtc)            Distance(Bayes Risk)        Distance(Cmd)        Distance(Jtc*F1)      Distance(O|Jtc*F1)       Distance(Jtc*O|Jtc*F1)        Distance(Bayes Risk*F1)\n" +
    RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 6, 11, 7, 29, 7, 22, 6, 14, 8, 18, 3, 21, 3, 25, 5, 28}) + "\n",
    " Offender      Offender ID     Distance(Jtc)      Distance(O|Jtc)        Distance(O)            Distance (Jtc*O|Jtc)            Distance(Bayes Risk)        Distance(Cmd)        Distance(Jtc*F1*F2)   Distance(O|Jtc*F1*F2)   Distance(Jtc*O|Jtc*F1*F2)     Distance(Bayes Risk*F1*F2\n)" +
    RuleRunsText({1, 9, 5, 11, 5, 13, 6, 17, 6, 11, 7, 29, 7, 22, 6, 14, 8, 18, 4, 21, 3, 25, 5, 27}) + "\n"};
// Used in the file when there are no filters. The break is inside the format, and the blank after
// it starts the line that follows.
const char* const kFileDistanceRow = " %05d     %10s         %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f\n ";
// The same three summaries as kDistanceSummary, but each ends its own line, because in the file
// these texts are joined directly to one another.
const char* const kFileDistanceSummary[2][3] = {
    {" Mean distance                 %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f\n",
     " Median distance               %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f\n",
     " Standard deviation            %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f\n"},
    {" Mean distance                %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f\n",
     " Median distance              %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f\n",
     " Standard deviation           %12.6f        %12.6f         %12.6f           %12.6f                          %12.6f            %12.6f          %12.6f          %12.6f             %12.6f              %12.6f\n"}};

// The three tables; `file` takes the file's distance texts (appended to
// the last line's text as they break).
void Tables(const CDiagnosticsResult& r, const std::vector<std::string>& ids, int first, int last, bool file,
            std::vector<std::string>& out)
{
    // Indexes the headers, which have three variants; `filtered` indexes the row and summary
    // formats, which have two. Mixing them up would read past the end of the formats when two
    // filters are in use.
    const int f = r.filters;
    const int filtered = f ? 1 : 0;
    // The column counts must agree with the conversions in the chosen formats: 5 or 9 for values
    // and percentiles, one more for distances because of Cmd.
    const int valueCount = f ? 9 : 5;
    const int distanceCount = f ? 10 : 6;
    // first and last are a half-open range from 0, printed counting from 1: first = 40 and last =
    // 80 give "40 points(s) starting from 41". The caller must keep the range within ids and the
    // per-offender lists, which are indexed unchecked.
    const std::string window = Format("    Displaying %d points(s) starting from %d", last - first, first + 1);
    // Left unset here; Columns writes all ten places before each print, so nothing is carried over
    // from the row before.
    double v[10];

    out.push_back("    Probability estimates for cell where offender resides:");
    out.push_back(window);
    out.push_back("");
    out.push_back(kValueHeader[f]);
    out.push_back(kValueRule[f]);
    // An empty range gives no rows, but the headings and summaries are still printed.
    for (int k = first; k < last; ++k) {
        Columns(r.value[static_cast<std::size_t>(k)], kValueColumns, valueCount, v);
        out.push_back(PrintRow(kValueRow[filtered], k + 1, ids[static_cast<std::size_t>(k)], v));
    }
    out.push_back("");
    // The summaries are taken ready-made from the result, so they do not change with the range of
    // offenders shown above them.
    for (int s = 0; s < 3; ++s) {
        const std::vector<double>& from = s == 0 ? r.values.mean : s == 1 ? r.values.median : r.values.deviation;
        Columns(from, kValueColumns, valueCount, v);
        out.push_back(Print(kValueSummary[filtered][s], v));
    }

    out.push_back("");
    out.push_back("    Percent of cells with higher probabilities than cell where offender resides:");
    out.push_back(window);
    out.push_back("");
    for (int i = 0; i < 3; ++i)
        out.push_back(kPercentHeader[f][i]);
    for (int k = first; k < last; ++k) {
        // Percentiles are stored in the same surface order as the values, so kValueColumns serves
        // both tables; only distances need a list of their own.
        Columns(r.percentile[static_cast<std::size_t>(k)], kValueColumns, valueCount, v);
        out.push_back(PrintRow(kPercentRow[filtered], k + 1, ids[static_cast<std::size_t>(k)], v));
    }
    out.push_back("");
    for (int s = 0; s < 3; ++s) {
        const std::vector<double>& from =
            s == 0 ? r.percentiles.mean : s == 1 ? r.percentiles.median : r.percentiles.deviation;
        Columns(from, kValueColumns, valueCount, v);
        out.push_back(Print(kPercentSummary[filtered][s], v));
    }

    out.push_back("");
    // The display gets one entry per line, like the tables before it. The file's distance texts
    // contain their own breaks and are gathered into a single string further down.
    if (!file) {
        out.push_back("    Distance between cell with highest probability and cell where offender lives:");
        out.push_back(window);
        out.push_back("");
        out.push_back(kDistanceHeader[f][0]);
        out.push_back(kDistanceHeader[f][1]);
        for (int k = first; k < last; ++k) {
            Columns(r.distance[static_cast<std::size_t>(k)], kDistanceColumns, distanceCount, v);
            out.push_back(PrintRow(kDistanceRow[filtered], k + 1, ids[static_cast<std::size_t>(k)], v));
        }
        out.push_back("");
        for (int s = 0; s < 3; ++s) {
            const std::vector<double>& from = s == 0 ? r.distances.mean : s == 1 ? r.distances.median : r.distances.deviation;
            Columns(from, kDistanceColumns, distanceCount, v);
            out.push_back(Print(kDistanceSummary[filtered][s], v));
        }
        out.push_back("");
        return;
    }
    // The file: each text below carries its own line breaks; an empty
    // string marks "no line break of its own".
    std::string text = "    Distance between  cell with highest probability and cell where offender lives:\n";
    // The two breaks end the line and add an empty one, as the separate empty entry does on the
    // display.
    text += window + "\n\n";
    text += kFileDistanceHeader[f];
    for (int k = first; k < last; ++k) {
        Columns(r.distance[static_cast<std::size_t>(k)], kDistanceColumns, distanceCount, v);
        // With filters the file borrows the display's row format; without them it uses its own,
        // which already contains a break.
        text += PrintRow(f ? kDistanceRow[1] : kFileDistanceRow, k + 1, ids[static_cast<std::size_t>(k)], v);
        // The borrowed row format has no break, so it is added here. Adding it in both cases would
        // double-space the unfiltered table.
        if (f)
            text += "\n";
    }
    // With filters this gives an empty line before the summaries. Without them it ends the line
    // that the last row opened with its trailing blank.
    text += "\n";
    for (int s = 0; s < 3; ++s) {
        const std::vector<double>& from = s == 0 ? r.distances.mean : s == 1 ? r.distances.median : r.distances.deviation;
        Columns(from, kDistanceColumns, distanceCount, v);
        text += Print(kFileDistanceSummary[filtered][s], v);
    }
    // The last summary has already ended its line, so this leaves an empty line at the end,
    // matching the display's final empty entry.
    text += "\n";
    // The leading \x01 tells BayesFileReport to append the text as it is. It cannot be confused
    // with an ordinary entry, since the other entries are empty or begin with a blank.
    out.push_back(std::string("\x01") + text);
}
} // namespace

// Appends the display's title and settings to lines. With an error set, the output ends after the
// function name and the message, and the counts and units are left out.
void BayesDisplayHeader(const CBayesReportHeader& h, std::vector<std::string>& lines)
{
    lines.push_back("Diagnostics for Journey to crime methods:");
    lines.push_back(RuleText(36));
    lines.push_back("");
    lines.push_back(Format("    Probability function......: %s", h.functionName.c_str()));
    if (!h.error.empty()) {
        lines.push_back("");
        lines.push_back(Format("    Error! %s", h.error.c_str()));
        return;
    }
    lines.push_back(Format("    Reference points..........: %d", h.cells));
    lines.push_back(Format("    Measurement type..........: %s", h.measurementType.c_str()));
    lines.push_back(Format("    Output Unit...............: %s", h.outputUnit.c_str()));
    lines.push_back(Format("    Number of offenders in calibration file:..........: %d", h.offenders));
}

// Appends the contests and tables for the offenders first to last - 1. No empty line is put in
// front, so directly after BayesDisplayHeader the first contest follows the offender count without
// a gap.
void BayesDisplayBody(const CDiagnosticsResult& r, const std::vector<std::string>& ids, int first, int last,
                      std::vector<std::string>& lines)
{
    Contests(r, false, lines);
    // Contests ends without an empty line, so the gap before the first table is made here.
    lines.push_back("");
    Tables(r, ids, first, last, false, lines);
}

// Builds the whole file text, header included, and returns it without writing anything. h.error is
// not looked at, so a caller with an error to show has to deal with it before calling this. The
// tables cover only the offenders from first to last - 1, as on the display.
std::string BayesFileReport(const CBayesReportHeader& h, const CDiagnosticsResult& r, const std::vector<std::string>& ids,
                            int first, int last)
{
    std::vector<std::string> lines;
    lines.push_back(Format("    Probability function......: %s", h.functionName.c_str()));
    lines.push_back(Format("    Reference points..........: %d", h.cells));
    lines.push_back(Format("    Measurement type..........: %s", h.measurementType.c_str()));
    lines.push_back(Format("    Output Unit...............: %s", h.outputUnit.c_str()));
    lines.push_back(Format("    Number of offenders in calibration file:..........: %d", h.offenders));
    lines.push_back("");
    Contests(r, true, lines);
    // Two empty lines separate the contests from the tables in the file, where the display has
    // one.
    lines.push_back("");
    lines.push_back("");
    Tables(r, ids, first, last, true, lines);
    // The title and its rule go straight into the text, with a rule length of 42 against 36 on the
    // display; the collected lines follow.
    std::string text = "Diagnostics for Journey to crime methods:\n" + RuleText(42) + "\n";
    for (const std::string& line : lines) {
        // A marked entry loses its first character and gets no added break, because it already
        // ends its own lines. Every other entry, empty ones included, gets one break, so an empty
        // entry becomes an empty line.
        if (!line.empty() && line[0] == '\x01')
            text += line.substr(1);
        else
            text += line + "\n";
    }
    return text;
}
