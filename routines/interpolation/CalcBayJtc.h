#pragma once
// The diagnostics of the journey-to-crime methods over solved cases: for
// every serial offender of a calibration table (incidents with the
// offender's ID and residence) the surfaces P(Jtc), P(O|Jtc), P(O), their
// product, the Bayesian risk and, with filters, the same times the filter
// surface, each surface's peak, the value and percentile at the cell where
// the offender lives and the distances from there to the peaks and to the
// centre of minimum distance of the incidents; which surface does best,
// counted over the offenders, with means, medians and deviations.
//
// The phases run on the routine's thread, each over every cell on all
// workers; the report shows a window of 30 offenders and is saved to text.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/RowRoutine.h"
#include "routines/interpolation/BayesJtcCore.h"
#include "routines/interpolation/BayesJtcReport.h"
#include "routines/interpolation/BayesianJtcSettings.h"

class CDecayFunction;

// The offenders shown at once.
inline constexpr int kBayesWindowOffenders = 30;

// The diagnostics and what the report shows with them.
struct CBayesDiagnosticsReport {
    CBayesReportHeader header;
    CBayesOffenders offenders;
    CDiagnosticsResult diagnostics;
    // The diagnostics were computed (not refused, not stopped by a table).
    bool done = false;
    // What stopped the routine, shown in place of the result.
    std::vector<std::string> stopLines;
};

// What a diagnostics pass works on: the calibration set grouped by offender
// and the decay function, read and checked before anything is computed,
// and the report the main step fills.
struct CBayesDiagnosticsState {
    CBayesReportHeader header;
    std::shared_ptr<CDecayFunction> function;
    std::shared_ptr<CPointSet> calibration;
    const CPointSet* grid = nullptr;
    CBayesOffenders offenders;
    double outputFactor = 1.0;
    bool ready = false;
    // The report the main step fills.
    CBayesDiagnosticsReport report;
    // The workers of the phases (0 or less: the program's worker count).
    int workers = 0;
    int Workers() const { return workers; }
};

// The diagnostics as a row routine of the framework (app/calc/RowRoutine.h)
// without rows: the phases run in the main step on its executor; the page shows
// a window of 30 offenders and the text file its own report.
extern const CRowRoutineDefinition<CBayesianJtcSettings, CBayesDiagnosticsState, CBayesDiagnosticsReport>
    kBayesDiagnosticsRoutine;

CBayesDiagnosticsReport BayesDiagnostics(
    const CRowRoutineInputs& inputs, const CBayesianJtcSettings& settings, CExecutor& executor, CProgress& progress);
