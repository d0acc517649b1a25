/*
 * Describes the kernel parameters dialog as data: its captions, record fields, list entries and
 * the controls tied to a choice. The description is built once and shared by reference, and it
 * works on a CKernelParams record.
 */
#include "routines/common/page/DecayKernelDlg.h"

#include "routines/common/page/PairSelectDataDlg.h"

namespace {
// The null pointer marks the end of each list, which carries no count.
const char* const kPerUnit[] = {"Mile", "Nautical mile", "Foot", "Kilometer", "Meter", nullptr};
const char* const kBinsBy[] = {"Number of bins", "Distance between bins", nullptr};
} // namespace

const CKernelParamsForm<CKernelParams>& DecayKernelForm()
{
    // A function-local static: the lambda runs on the first call only, and later calls return the
    // same object.
    static const CKernelParamsForm<CKernelParams> form = [] {
        CKernelParamsForm<CKernelParams> f;
        f.templateId = IDD_KERNEL_PARAMS;
        f.caption = "Kernel Parameters";
        f.rows = {{"Method of interpolation:", IDC_KP_METHOD},
                  {"Choice of bandwidth:", IDC_KP_BANDWIDTH},
                  {"Minimum sample size:", IDC_KP_MIN_SAMPLE, true},
                  {"Interval:", IDC_KP_INTERVAL, true},
                  {"Unit:", IDC_KP_INTERVAL_UNIT},
                  {"Output units:", IDC_KP_CALCULATE},
                  {"Distance units: points per", IDC_KP_OUT_UNIT},
                  {"Specify interpolation bins by:", IDC_KP_BINS_BY},
                  {"Number of bins:", IDC_KP_NUM_BINS, true},
                  {"Distance:", IDC_KP_BIN_DISTANCE, true},
                  {"Unit:", IDC_KP_BIN_DISTANCE_UNIT}};
        f.fields = CKernelParams::Fields();
        f.lists = {{IDC_KP_METHOD, GetKernelNames()},
                   {IDC_KP_BANDWIDTH, GetBandwidthNames(false)},
                   {IDC_KP_CALCULATE, GetDensityCalculationNames()},
                   {IDC_KP_INTERVAL_UNIT, GetJtcUnitNames()},
                   {IDC_KP_OUT_UNIT, kPerUnit},
                   {IDC_KP_BINS_BY, kBinsBy},
                   {IDC_KP_BIN_DISTANCE_UNIT, GetJtcUnitNames()}};
        // Each entry ties a list to one group of controls per choice: "Number of bins" goes with
        // the bin count, "Distance between bins" with the distance and its unit.
        f.choices = {{IDC_KP_BANDWIDTH, {IDC_KP_MIN_SAMPLE}, {IDC_KP_INTERVAL, IDC_KP_INTERVAL_UNIT}},
                     {IDC_KP_BINS_BY, {IDC_KP_NUM_BINS}, {IDC_KP_BIN_DISTANCE, IDC_KP_BIN_DISTANCE_UNIT}}};
        f.exchangeOnChoice = true;
        // Overwrites these two values whatever the record held before, so an earlier bandwidth or
        // calculation choice does not survive this step.
        f.open = [](CKernelParams& p, bool) {
            p.kernel.bandwidth = Bandwidth::Adaptive;
            p.calculation = DensityCalculation::Absolute;
        };
        return f;
    }();
    return form;
}
