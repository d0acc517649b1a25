// Fuzzes the table of zones of the trip-generation prediction, which finds
// each zone's Phi by its identifier: the first byte chooses the model (low
// bit: one Phi per zone from a fixed Phi table, else a single Phi), the link
// (next bit), whether the zones' first field is named as their identifier
// or left to be taken as the first field (next bit), and an external zone
// (next bit); the rest is the table of zones, whose second field (or first,
// when it has one) is the variable. The predicted table is written and must
// hold every zone kept.
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzPrediction.h"
#include "platform/Exceptions.h"
#include "routines/traveldemand/CalcMakePrediction.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InstallQuietHost();
    if (size < 1)
        return 0;
    static const std::string path = ScratchFile("-fuzzzones.dbf");
    static const std::string individual = fuzzprediction::CoefficientTable(2);
    static const std::string single = fuzzprediction::CoefficientTable(1);
    static const std::string phi = fuzzprediction::PhiTable();
    static const std::string output = ScratchFile("-fuzzpred.dbf");
    if (!WriteScratch(path, data + 1, size - 1))
        return 0;
    const uint8_t mode = data[0];
    try {
        const std::vector<std::string> names = CDbfFile::ReadFieldNames(path);
        if (names.empty())
            return 0;
        CMakePredictionSettings settings;
        settings.makePrediction = true;
        settings.linkFunc = static_cast<PredictionLink>((mode >> 1) & 1);
        settings.paramFileName = mode & 1 ? individual : single;
        settings.independentVariables = {names.size() > 1 ? names[1] : names[0]};
        settings.parameters = {"X"};
        settings.dataFileName = path;
        if (mode & 4)
            settings.originId = names[0];
        settings.externalTrip = (mode & 8) != 0;
        settings.externalTripNum = 12.5;
        settings.usePhi = true;
        settings.phiFileName = phi;
        settings.predictionOutput.code = 128;
        settings.predictionOutput.fileName = output;
        CPredictionModelRequest request;
        request.variables = 1;
        request.parameters = 1;
        request.coefficientFile = settings.paramFileName;
        request.usePhi = true;
        request.phiFile = phi;
        request.dataFile = path;
        request.idField = settings.originId;
        CPredictionModel model;
        if (!LoadPredictionModel(request, model).empty())
            return 0;
        fuzzprediction::CheckModel(model, 1);
        CTripGenPrediction result;
        std::vector<std::string> failure;
        if (!PredictTripGeneration(settings, model, result, failure))
            return 0;
        CDbfFile table;
        table.SetQuiet(true);
        if (!table.Open(path, true))
            __builtin_trap(); // the table was read a moment ago
        fuzzprediction::CheckPass(result, table.GetRecordCount());
        if (!result.tablePath.empty() && result.tableRecords != result.n + (settings.externalTrip ? 1 : 0))
            __builtin_trap();
    } catch (const CArchiveException&) {
    } catch (const CFileException&) {
    }
    return 0;
}
