#pragma once
// The "Kernel Parameters" dialog of a decay-curve calibration and of the
// interpolated head-bang: the kernel dialog with the output units of the
// densities and the distance bins. The owner page stores its keys with a
// prefix of its own, in the order "IntervalDistance", "KernelInterval",
// "KernelMinSample", "IntervalChoice", "IntervalDistUnit",
// "KernelBandwidth", "KernelCalculate", "KernelMethod", "KernelNumInterval",
// "KernelOutUnit", "KernelUnit" (CKernelParams::Fields).
#include "routines/common/page/KernelParamsDlg.h"
#include "routines/common/DecayCalibration.h"

using CDecayKernelDlg = CKernelParamsDlg<CKernelParams>;
// Its form: every opening starts from an adaptive bandwidth and absolute
// densities.
const CKernelParamsForm<CKernelParams>& DecayKernelForm();
