/*
 * Builds the table that ties the saved keys of the kernel density page to members of its settings
 * record and, where an id is given, to controls. Kernel options common to both estimates come as
 * ready-made row sets, written against a sub-record and lifted into the page's record; the other
 * rows name their member directly, through two member pointers when it lies in a sub-record. The
 * table is built on the first call and shared by reference afterwards.
 */
#include "routines/interpolation/Interpolation1Settings.h"

#include "routines/common/FieldRows.h"

const CFieldTable<CInterpolation1Settings>& CInterpolation1Settings::Fields()
{
    using S = CInterpolation1Settings;
    using D = CKernelDensitySettings;
    using R = CKernelRatioSettings;
    // Rows of the two kernel sets are picked one at a time because the file order interleaves them
    // with others: the dual's second interval, for instance, stands between its first interval and
    // its minimum sample. Moving a row moves its key in the file.
    static const CFieldTable<S> table = [] {
        // The dual estimate keeps a second interval of its own: its first
        // interval's keys end in "One".
        const CKernelRows<R> ratio = KernelRows(&R::kernel, CKernelKeys {"KernelRatio", false, "One"},
            CKernelControls {IDC_RATIO_INTERVAL_ONE, IDC_RATIO_MIN_SAMPLE, IDC_RATIO_BANDWIDTH, IDC_RATIO_METHOD,
                IDC_RATIO_OUT_UNIT, IDC_RATIO_UNIT_ONE});
        // A second set is needed because these rows start from another record type than the
        // dual's. The control ids are matched by position and come from one enum, so two swapped
        // ids would still compile and tie an option to the wrong control.
        const CKernelRows<D> single = KernelRows(&D::kernel, CKernelKeys {"KernelSingle", false, ""},
            CKernelControls {IDC_SINGLE_INTERVAL, IDC_SINGLE_MIN_SAMPLE, IDC_SINGLE_BANDWIDTH, IDC_SINGLE_METHOD,
                IDC_SINGLE_OUT_UNIT, IDC_SINGLE_UNIT});
        // The order in which parameter files hold the keys: the switches, the
        // numbers, the lists, then the second file's name.
        return CFieldTable<S> {
            Field("CalcKernelRatio", IDC_KERNEL_RATIO, &S::calcRatio),
            Field("CalcKernelSingle", IDC_KERNEL_SINGLE, &S::calcSingle),
            Field("HasPriFile", 0, &S::hasPrimaryFile),
            Field("HasSecFile", 0, &S::hasSecondaryFile),
            Field("KernelRatioIntensity", IDC_RATIO_INTENSITY, &S::ratio, &R::useIntensity),
            Field("KernelRatioIntensityTwo", IDC_RATIO_INTENSITY_TWO, &S::ratio, &R::useIntensityTwo),
            Field("KernelRatioWeight", IDC_RATIO_WEIGHT, &S::ratio, &R::useWeight),
            Field("KernelRatioWeightTwo", IDC_RATIO_WEIGHT_TWO, &S::ratio, &R::useWeightTwo),
            Field("KernelSingleEnableFile", 0, &S::singleFileEnabled),
            Field("KernelSingleIntensity", IDC_SINGLE_INTENSITY, &S::single, &D::useIntensity),
            Field("KernelSingleWeight", IDC_SINGLE_WEIGHT, &S::single, &D::useWeight),
            In(&S::ratio, ratio[KernelRow::Interval]),
            Field("KernelRatioIntervalTwo", IDC_RATIO_INTERVAL_TWO, &S::ratio, &R::intervalTwo),
            In(&S::ratio, ratio[KernelRow::MinSample]),
            In(&S::single, single[KernelRow::Interval]),
            In(&S::single, single[KernelRow::MinSample]),
            In(&S::ratio, ratio[KernelRow::Bandwidth]),
            Field("KernelRatioCalculate", IDC_RATIO_CALCULATE, &S::ratio, &R::comparison),
            Field("KernelRatioFileOne", IDC_RATIO_FILE_ONE, &S::ratio, &R::fileOne),
            In(&S::ratio, ratio[KernelRow::Method]),
            In(&S::ratio, ratio[KernelRow::OutUnit]),
            In(&S::ratio, ratio[KernelRow::Unit]),
            Field("KernelRatioUnitTwo", IDC_RATIO_UNIT_TWO, &S::ratio, &R::unitTwo),
            In(&S::single, single[KernelRow::Bandwidth]),
            Field("KernelSingleCalculate", IDC_SINGLE_CALCULATE, &S::single, &D::calculation),
            Field("KernelSingleFile", IDC_SINGLE_FILE, &S::single, &D::file),
            In(&S::single, single[KernelRow::Method]),
            In(&S::single, single[KernelRow::OutUnit]),
            In(&S::single, single[KernelRow::Unit]),
            Field("KernelRatioFileTwo", IDC_RATIO_FILE_TWO, &S::secondFileText),
        };
    }();
    return table;
}
