// Fuzzes the individual Phi table of the prediction routines: the first
// byte's low bit chooses whether the zones' "ID" field is named (the Phi is
// then found by identifier when the table allows it, else by position), the
// next two bits the link; the rest is the Phi table, read for a fixed model
// with one Phi per zone and a fixed table of zones. A pass must account for
// every zone, the ones with a Phi that is no finite number among the missing.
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
    static const std::string path = ScratchFile("-fuzzphi.dbf");
    static const std::string coefficients = fuzzprediction::CoefficientTable(2);
    static const std::string zones = fuzzprediction::ZoneTable();
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    try {
        CPredictionModelRequest request;
        request.variables = 1;
        request.parameters = 1;
        request.coefficientFile = coefficients;
        request.usePhi = true;
        request.phiFile = path;
        request.dataFile = zones;
        if (data[0] & 1)
            request.idField = "ID";
        CPredictionModel model;
        if (!LoadPredictionModel(request, model).empty())
            return 0;
        fuzzprediction::CheckModel(model, 1);
        if (!model.individualPhi)
            __builtin_trap(); // a model of Flag 2 is read with its Phi or refused
        CDbfFile table;
        table.SetQuiet(true);
        if (!table.Open(zones, true))
            return 0;
        CPredictedRecords out;
        PredictRecords(table, {table.FindField("X")}, model, (data[0] >> 1) & 3, nullptr, out, nullptr);
        fuzzprediction::CheckPass(out, table.GetRecordCount());
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
