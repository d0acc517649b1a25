#include "routines/common/CoefficientTable.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/formats/DbfFile.h"
#include "data/statistics/Distributions.h"
#include "platform/StringTrim.h"

const char* const kNoVariablesOrParameters = "No independent variables or parameters.";
const char* const kVariablesParametersMismatch = "Mismatch between the independent variables and parameters.";
const char* const kParametersFileEmpty = "Parameters file is empty.";
const char* const kParametersCannotOpen = "Can't open parameters file.";
const char* const kTooFewCoefficients = " The parameters file holds fewer coefficients than independent variables.";
const char* const kIndividualPhiNeeded = "Individual Phi coefficients are needed for this prediction.";
const char* const kNoIndividualPhiField = "Can't find individual phi value in the file.";
const char* const kPhiFewerRecords = "Individual Phi file has fewer records than the data file.";

namespace {
bool SameNoCase(const std::string& a, const char* b)
{
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && b[i] == '\0';
}

bool OpenQuietly(CDbfFile& table, const std::string& path)
{
    table.SetQuiet(true);
    return !path.empty() && table.Open(path, true);
}

std::string FieldName(const CDbfFile& table, int field)
{
    std::string name;
    int width = 0, decimals = 0;
    table.GetFieldInfo(field, name, width, decimals);
    return TrimWhitespace(name);
}
} // namespace

bool IsInterceptFieldName(const std::string& name)
{
    return SameNoCase(name, "Constant") || SameNoCase(name, "Intercept");
}

bool IsReservedCoefficientField(const std::string& name)
{
    return IsInterceptFieldName(name) || SameNoCase(name, "Phi") || SameNoCase(name, "Flag");
}

std::vector<std::string> CoefficientParameterNames(const std::string& path)
{
    std::vector<std::string> names;
    for (std::string& name : CDbfFile::ReadFieldNames(TrimWhitespace(path)))
        if (!IsReservedCoefficientField(TrimWhitespace(name)))
            names.push_back(TrimWhitespace(name));
    return names;
}

std::string ReadSavedCoefficients(const std::string& path, int k, CSavedCoefficients& out)
{
    out = CSavedCoefficients();
    CDbfFile table;
    if (!OpenQuietly(table, TrimWhitespace(path)))
        return kParametersCannotOpen;
    const int fields = table.GetFieldCount();
    out.intercept = fields > 0 && IsInterceptFieldName(FieldName(table, 0));
    // The coefficient fields by position: every field but "Phi" and "Flag".
    std::vector<int> positions;
    for (int f = 0; f < fields; ++f) {
        const std::string name = FieldName(table, f);
        if (!SameNoCase(name, "Phi") && !SameNoCase(name, "Flag"))
            positions.push_back(f);
    }
    const int needed = std::max(k, 0) + (out.intercept ? 1 : 0);
    if (static_cast<int>(positions.size()) < needed || table.GetRecordCount() < 1)
        return kTooFewCoefficients;
    out.b.assign(static_cast<std::size_t>(std::max(k, 0)) + 1, 0.0);
    const int offset = out.intercept ? 0 : 1;
    for (int i = 0; i < needed; ++i)
        out.b[static_cast<std::size_t>(i + offset)] = table.ReadDouble(0, positions[static_cast<std::size_t>(i)]);
    const int phiField = table.FindField("Phi");
    if (phiField >= 0) {
        out.hasPhi = true;
        out.phi = table.ReadDouble(0, phiField);
    }
    const int flagField = table.FindField("Flag");
    if (flagField >= 0)
        out.flag = static_cast<int>(table.ReadValue(0, flagField));
    return std::string();
}

std::string ReadIndividualPhi(const std::string& path, int records, std::vector<double>& phi)
{
    phi.clear();
    CDbfFile table;
    if (!OpenQuietly(table, TrimWhitespace(path)))
        return kNoIndividualPhiField;
    const int field = table.FindField("Phi");
    if (field < 0)
        return kNoIndividualPhiField;
    const int count = table.GetRecordCount();
    if (count < records)
        return kPhiFewerRecords;
    phi.resize(static_cast<std::size_t>(count));
    for (int r = 0; r < count; ++r)
        phi[static_cast<std::size_t>(r)] = table.ReadDouble(r, field);
    return std::string();
}

std::string LoadPredictionModel(const CPredictionModelRequest& request, CPredictionModel& model)
{
    model = CPredictionModel();
    if (request.variables <= 0 || request.parameters <= 0)
        return kNoVariablesOrParameters;
    if (request.variables != request.parameters)
        return kVariablesParametersMismatch;
    if (TrimWhitespace(request.coefficientFile).empty())
        return kParametersFileEmpty;
    const std::string read = ReadSavedCoefficients(request.coefficientFile, request.variables, model.coefficients);
    if (!read.empty())
        return read;
    if (model.coefficients.flag != 2)
        return std::string();
    if (!request.usePhi || TrimWhitespace(request.phiFile).empty())
        return kIndividualPhiNeeded;
    int records = 0;
    {
        CDbfFile data;
        if (OpenQuietly(data, TrimWhitespace(request.dataFile)))
            records = data.GetRecordCount();
    }
    const std::string phi = ReadIndividualPhi(request.phiFile, records, model.phi);
    if (!phi.empty())
        return phi;
    model.individualPhi = true;
    return std::string();
}

const char* PredictionLinkName(int link)
{
    switch (static_cast<PredictionLink>(link)) {
    case PredictionLink::Poisson:
        return "Poisson";
    case PredictionLink::Probit:
        return "Binomial Probit";
    case PredictionLink::Logit:
        return "Binomial Logit";
    case PredictionLink::Normal:
        break;
    }
    return "OLS";
}

double InverseLink(int link, double eta)
{
    switch (static_cast<PredictionLink>(link)) {
    case PredictionLink::Poisson:
        return std::exp(eta);
    case PredictionLink::Probit:
        return NormalCdf(eta);
    case PredictionLink::Logit:
        // exp(eta) / (exp(eta) + 1) without overflow: the exponential of a
        // negative number only.
        if (eta >= 0.0)
            return 1.0 / (1.0 + std::exp(-eta));
        else {
            const double e = std::exp(eta);
            return e / (1.0 + e);
        }
    case PredictionLink::Normal:
        break;
    }
    return eta;
}
