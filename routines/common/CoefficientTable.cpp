#include "routines/common/CoefficientTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "data/StringUtil.h"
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

// An identifier as text: a number (whatever field holds it) as "%.6f", so
// that 12, "12" and 12.000000 are the same zone; any other text trimmed.
// Empty for a blank value.
std::string IdentifierKey(CDbfFile& table, int record, int field)
{
    const DbfFieldValue value = table.ReadFieldValue(record, field);
    double number = 0.0;
    bool isNumber = false;
    std::string text;
    if (const double* d = std::get_if<double>(&value)) {
        number = *d;
        isNumber = true;
    } else if (const std::string* t = std::get_if<std::string>(&value)) {
        text = TrimWhitespace(*t);
        isNumber = !text.empty() && CDbfFile::ParseNumber(text.data(), text.size(), number);
    }
    if (isNumber && std::isfinite(number)) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.6f", number);
        return buffer;
    }
    return text;
}

// A record's Phi; NaN for a value that is blank, not a number or not finite
// (the record's prediction is then missing).
double PhiValue(CDbfFile& table, int record, int field)
{
    double phi = 0.0;
    return ReadTableNumber(table, record, field, phi).empty() ? phi : std::numeric_limits<double>::quiet_NaN();
}

// The Phi of each data record found by its identifier. False (nothing
// changed) when the tables do not allow it: no identifier field in either,
// an identifier the Phi table holds twice or blank, or one that no data
// record holds (the Phi table belongs to other zones, or numbers them).
bool MatchPhiByIdentifier(CDbfFile& phiTable, int phiField, CDbfFile& data, const std::string& idField,
                          CPredictionModel& model)
{
    const int phiId = phiTable.FindField("ID");
    const int dataId = idField.empty() ? -1 : data.FindField(idField);
    if (phiId < 0 || dataId < 0)
        return false;
    std::unordered_map<std::string, double> byId;
    const int count = phiTable.GetRecordCount();
    for (int r = 0; r < count; ++r) {
        if (phiTable.IsDeleted(r))
            continue;
        const std::string key = IdentifierKey(phiTable, r, phiId);
        if (key.empty() || !byId.emplace(key, PhiValue(phiTable, r, phiField)).second)
            return false;
    }
    const int records = data.GetRecordCount();
    std::vector<double> phi(static_cast<std::size_t>(records), std::numeric_limits<double>::quiet_NaN());
    std::vector<bool> notFinite(static_cast<std::size_t>(records), false);
    int without = 0;
    // The Phi table's identifiers that some data record holds.
    std::unordered_set<std::string> found;
    for (int r = 0; r < records; ++r) {
        if (data.IsDeleted(r))
            continue;
        const std::string key = IdentifierKey(data, r, dataId);
        const auto it = byId.find(key);
        if (it == byId.end()) {
            ++without;
            continue;
        }
        phi[static_cast<std::size_t>(r)] = it->second;
        notFinite[static_cast<std::size_t>(r)] = !std::isfinite(it->second);
        found.insert(key);
    }
    if (found.size() != byId.size())
        return false;
    model.phi = std::move(phi);
    model.phiNotFinite = std::move(notFinite);
    model.phiById = true;
    model.withoutPhi = without;
    return true;
}

std::string FieldName(const CDbfFile& table, int field)
{
    std::string name;
    int width = 0, decimals = 0;
    table.GetFieldInfo(field, name, width, decimals);
    return TrimWhitespace(name);
}

// The text of a field as a message may quote it: bytes that are no printable
// ASCII become '?', and a long text is cut.
std::string Quoted(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 24))
        out += c >= 0x20 && c < 0x7f ? c : '?';
    return "\"" + out + (text.size() > 24 ? "...\"" : "\"");
}
} // namespace

std::string ReadTableNumber(CDbfFile& table, int record, int field, double& value)
{
    if (table.IsNull(record, field))
        return "is blank";
    // Blanks and zero bytes around the number are padding.
    const std::string raw = table.ReadText(record, field);
    const std::string padding(" \t\r\n\0", 5);
    const std::size_t first = raw.find_first_not_of(padding);
    if (first == std::string::npos)
        return "is blank";
    const std::string text = raw.substr(first, raw.find_last_not_of(padding) + 1 - first);
    const char* p = text.data();
    const char* end = p + text.size();
    if (p < end && *p == '+')
        ++p;
    double number = 0.0;
    const std::from_chars_result read = std::from_chars(p, end, number, std::chars_format::general);
    if (p == end || read.ptr != end || (read.ec != std::errc() && read.ec != std::errc::result_out_of_range))
        return "holds " + Quoted(text) + ", which is not a number";
    if (read.ec == std::errc::result_out_of_range || !std::isfinite(number))
        return "holds " + Quoted(text) + ", which is not a finite number";
    // The number as every reader of the table takes it (a field without
    // decimals holds a whole number).
    value = table.ReadDouble(record, field);
    return std::string();
}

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
    // Every value the prediction uses must be a finite number: a coefficient
    // that is blank, not a number or not finite would make every prediction
    // blank or wrong, so the table is refused naming the field.
    auto refused = [&](int field, const std::string& why) {
        return "The parameters file " + TrimWhitespace(path) + " cannot be used: the field " + FieldName(table, field)
            + " " + why + ".";
    };
    const int offset = out.intercept ? 0 : 1;
    for (int i = 0; i < needed; ++i) {
        const int field = positions[static_cast<std::size_t>(i)];
        const std::string why = ReadTableNumber(table, 0, field, out.b[static_cast<std::size_t>(i + offset)]);
        if (!why.empty())
            return refused(field, why);
    }
    const int phiField = table.FindField("Phi");
    if (phiField >= 0) {
        out.hasPhi = true;
        const std::string why = ReadTableNumber(table, 0, phiField, out.phi);
        if (!why.empty())
            return refused(phiField, why);
    }
    const int flagField = table.FindField("Flag");
    if (flagField >= 0) {
        double flag = 0.0;
        std::string why = ReadTableNumber(table, 0, flagField, flag);
        if (why.empty() && flag != 0.0 && flag != 1.0 && flag != 2.0)
            why = Format("holds %g, which is none of 0, 1 and 2", flag);
        if (!why.empty())
            return refused(flagField, why);
        out.flag = static_cast<int>(flag);
    }
    return std::string();
}

std::string ReadIndividualPhi(
    const std::string& path, int records, std::vector<double>& phi, std::vector<bool>* notFinite)
{
    phi.clear();
    if (notFinite)
        notFinite->clear();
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
    for (int r = 0; r < count; ++r) {
        phi[static_cast<std::size_t>(r)] = PhiValue(table, r, field);
        if (notFinite)
            notFinite->push_back(!std::isfinite(phi[static_cast<std::size_t>(r)]));
    }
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
    CDbfFile data;
    const bool dataOpen = OpenQuietly(data, TrimWhitespace(request.dataFile));
    {
        // A calibration writes the Phi of the zones it used, each with its
        // zone's identifier: found by it, a zone it left out (a missing
        // value, a deleted record) shifts no other zone's Phi.
        CDbfFile phiTable;
        if (!OpenQuietly(phiTable, TrimWhitespace(request.phiFile)))
            return kNoIndividualPhiField;
        const int phiField = phiTable.FindField("Phi");
        if (phiField < 0)
            return kNoIndividualPhiField;
        if (dataOpen && MatchPhiByIdentifier(phiTable, phiField, data, TrimWhitespace(request.idField), model)) {
            model.individualPhi = true;
            return std::string();
        }
    }
    const int records = dataOpen ? data.GetRecordCount() : 0;
    const std::string phi = ReadIndividualPhi(request.phiFile, records, model.phi, &model.phiNotFinite);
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
