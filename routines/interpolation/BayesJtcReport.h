#pragma once
// The report of the Bayesian journey-to-crime diagnostics: the contest
// tallies and the three per-offender tables (values at the residence cell,
// percentiles, distances to the peaks and to the centre of minimum
// distance) with their means, medians and standard deviations, in the
// three variants (no filter, F1, F1*F2), for the page and for a text file.
//
// No Qt here.
#include <string>
#include <vector>

#include "routines/interpolation/BayesJtcCore.h"

struct CBayesReportHeader {
    std::string functionName, error;
    int cells = 0;
    std::string measurementType, outputUnit;
    int offenders = 0;
};

// The title, the function line and either the error or the header lines,
// as the page shows them.
void BayesDisplayHeader(const CBayesReportHeader& h, std::vector<std::string>& lines);
// The contests and tables of offenders first..last-1 (from 0), as the page
// shows them (after the time lines).
void BayesDisplayBody(const CDiagnosticsResult& r, const std::vector<std::string>& ids, int first, int last,
                      std::vector<std::string>& lines);
// The whole text file of offenders first..last-1 (from 0): every text ends
// where a line break is written, as the file takes it.
std::string BayesFileReport(const CBayesReportHeader& h, const CDiagnosticsResult& r, const std::vector<std::string>& ids,
                            int first, int last);
