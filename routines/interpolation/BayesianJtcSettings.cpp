/*
 * Ties the options of the Bayesian journey-to-crime page to their parameter-file keys and dialog
 * controls through one table. Small helpers build the repeated rows for the four parameters, their
 * labels and the two filters; the other rows are written out. The table is a function-local
 * static, so the first call builds it and later calls share it.
 */
#include "routines/interpolation/BayesianJtcSettings.h"

#include <string>

#include "routines/common/FieldRows.h"

const CFieldTable<CBayesianJtcSettings>& CBayesianJtcSettings::Fields()
{
    using S = CBayesianJtcSettings;
    // Keys count from 1 while the array counts from 0: param(2) gives the key BayJtcParam3,
    // control 2012 and element param[2]. The four control numbers have to stay consecutive.
    auto param
        = [](int i) { return ElementField("BayJtcParam" + std::to_string(i + 1), IDC_BJ_PARAM1 + i, &S::param, i); };
    auto label = [](int i) {
        return ElementField("BayJtcParam" + std::to_string(i + 1) + "Label", IDC_BJ_LABEL1 + i, &S::labels, i);
    };
    // The filters' boxes, their file names, then each filter's columns (the
    // column lists are filled from the tables and chosen by their handlers).
    auto filter = [](int k, const char* what, auto member, int control) {
        // With k = 1 and what = "FileName" the key is BayJtcF2FileName; an empty what leaves
        // BayJtcF2, the key of the check box itself.
        return ElementField("BayJtcF" + std::to_string(k + 1) + what, control, &S::filter, k, member);
    };
    const int f1 = IDC_BJ_F1, f2 = IDC_BJ_F2;
    // The column indexes have rows here, but the column names, such as originIdName, and threads
    // have none.
    static const CFieldTable<S> table {
        Field("BayJtcCalcWeight", IDC_BJ_DIAGNOSTICS, &S::calcWeight),
        Field("BayJtcEstimateOrigin", IDC_BJ_ESTIMATE, &S::estimateOrigin),
        Field("BayJtcUseFormula", IDC_BJ_FORMULA, &S::useFormula).Radio(),
        Field("BayJtcProbFunction", IDC_BJ_FUNCTION, &S::function).Combo(),
        param(0),
        param(1),
        param(2),
        param(3),
        label(0),
        label(1),
        label(2),
        label(3),
        Field("BayJtcUnit", IDC_BJ_UNIT, &S::unit).Combo(),
        Field("BayJtcCalibrationInputFile", IDC_BJ_CALIBRATION_FILE, &S::calibrationFile),
        Field("BayJtcNumFile", IDC_BJ_TRIP_FILE, &S::tripFile),
        Field("BayJtcOriginVar", 0, &S::originId),
        Field("BayJtcOriginX", 0, &S::originX),
        Field("BayJtcOriginY", 0, &S::originY),
        Field("BayJtcDestinVar", 0, &S::destId),
        Field("BayJtcDestinX", 0, &S::destX),
        Field("BayJtcDestinY", 0, &S::destY),
        Field("BayJtcTrip", 0, &S::trips),
        Field("BayJtcUseOnlyJtc", IDC_BJ_METHOD_FIRST, &S::method).Radio().OrNone(),
        Field("BayJtcWeight", IDC_BJ_JTC_WEIGHT, &S::jtcWeight),
        Field("BayJtcODWeight", IDC_BJ_OD_WEIGHT, &S::odWeight),
        filter(0, "", &CBayJtcFilter::on, f1),
        filter(1, "", &CBayJtcFilter::on, f2),
        filter(0, "FileName", &CBayJtcFilter::fileName, f1 + 1),
        filter(1, "FileName", &CBayJtcFilter::fileName, f2 + 1),
        filter(0, "X", &CBayJtcFilter::x, 0),
        filter(0, "Y", &CBayJtcFilter::y, 0),
        filter(0, "Intensity", &CBayJtcFilter::intensity, 0),
        filter(1, "X", &CBayJtcFilter::x, 0),
        filter(1, "Y", &CBayJtcFilter::y, 0),
        filter(1, "Intensity", &CBayJtcFilter::intensity, 0),
    };
    return table;
}
