// Fuzzes the coefficient table of the prediction routines: the first byte
// gives the number of variables (1 to 4, its low bits) and the link (the
// next two bits); the rest is the table. A table that is read must give
// finite coefficients, and a pass over a fixed table of zones (its "X" field
// matched with every variable) must account for every record.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPrediction.h"
#include "platform/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    static const std::string path = ScratchFile("-fuzzcoeff.dbf");
    static const std::string zones = fuzzprediction::ZoneTable();
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    const int k = 1 + (data[0] & 3);
    const int link = (data[0] >> 2) & 3;
    try {
        (void)CoefficientParameterNames(path);
        CPredictionModelRequest request;
        request.variables = k;
        request.parameters = k;
        request.coefficientFile = path;
        request.dataFile = zones;
        CPredictionModel model;
        if (!LoadPredictionModel(request, model).empty())
            return 0;
        fuzzprediction::CheckModel(model, k);
        CDbfFile table;
        table.SetQuiet(true);
        if (!table.Open(zones, true))
            return 0;
        const std::vector<int> fields(static_cast<std::size_t>(k), table.FindField("X"));
        CPredictedRecords out;
        PredictRecords(table, fields, model, link, nullptr, out, nullptr);
        fuzzprediction::CheckPass(out, table.GetRecordCount());
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
