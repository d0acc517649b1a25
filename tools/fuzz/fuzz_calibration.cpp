// Fuzzes the journey-to-crime calibration files: the first byte chooses the
// form (even: text, odd: dBase); the rest is the file, read as a calibration
// curve.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzCommon.h"
#include "routines/common/DecayFunction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    static const std::string text = ScratchFile("-curve.txt");
    static const std::string table = ScratchFile("-curve.dbf");
    const std::string& path = data[0] & 1 ? table : text;
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    std::vector<double> distances, densities;
    int sampleSize = 0, unit = 0;
    double factor = 0.0;
    std::string error;
    const int bins = ReadCalibrationFile(path, distances, densities, sampleSize, error, factor, unit);
    if (bins >= 0 && (distances.size() != static_cast<size_t>(bins) || densities.size() != distances.size()))
        __builtin_trap(); // a curve's two lists always match its bin count
    return 0;
}
