#pragma once
// Saved coefficient tables and their use for prediction, shared by the
// regression tab's "Make prediction" and the travel-demand tab's
// trip-generation prediction.
//
// A coefficient table is a dBase table whose first record holds the
// estimates of a calibration ("RegCoeff" and the trip-generation
// calibrations' tables). Its coefficients are taken by field position: when
// the first field is named "Constant" or "Intercept" (in any case) it is the
// intercept b0 and b1..bk are the next k fields; otherwise b0 = 0 and b1..bk
// are the first k fields. The fields "Phi" (one spatial effect added to
// every record) and "Flag" (0 a model without spatial effects, 1 with the
// single Phi, 2 with one Phi per record kept in a table of its own) are
// found by name and are never coefficients. The individual Phi table holds
// the field "Phi" and, as the calibrations write it, "ID": the identifier
// of the zone each Phi belongs to. When the prediction names the data
// table's identifier field and every "ID" of the Phi table is one of that
// field's values, each record takes the Phi of its own identifier (a record
// the calibration left out has none and counts as missing); otherwise the
// i-th record of the Phi table belongs to the i-th record of the data table.
//
// The tables are opened read-only: reading a saved model never changes it.
#include <string>
#include <utility>
#include <vector>

class CDbfFile;

// The refusals of the set-up, as the prediction routines report them.
extern const char* const kNoVariablesOrParameters;      // "No independent variables or parameters."
extern const char* const kVariablesParametersMismatch;  // "Mismatch between the independent variables and parameters."
extern const char* const kParametersFileEmpty;          // "Parameters file is empty."
extern const char* const kParametersCannotOpen;         // "Can't open parameters file."
extern const char* const kTooFewCoefficients;           // " The parameters file holds fewer coefficients ..."
extern const char* const kIndividualPhiNeeded;          // "Individual Phi coefficients are needed for this prediction."
extern const char* const kNoIndividualPhiField;         // "Can't find individual phi value in the file."
extern const char* const kPhiFewerRecords;              // "Individual Phi file has fewer records than the data file."

// "Constant" or "Intercept", compared without regard to case.
bool IsInterceptFieldName(const std::string& name);
// The intercept names, "Phi" and "Flag": the fields that are no parameter.
bool IsReservedCoefficientField(const std::string& name);

// The parameter names a prediction page lists as "Matching parameters:":
// every field name of the table but the reserved ones, in field order. None
// when the table cannot be opened.
std::vector<std::string> CoefficientParameterNames(const std::string& path);

// What record 0 of a coefficient table gives for k variables.
struct CSavedCoefficients {
    // b0..bk; b0 is 0 when the table has no intercept field.
    std::vector<double> b;
    bool intercept = false;
    // The single Phi (0 without the field) and the Flag (0 without it).
    double phi = 0.0;
    bool hasPhi = false;
    int flag = 0;
};

// A number of a table's field, read strictly: empty with value set (as
// ReadDouble takes it), or why there is none, worded to follow "the field
// <name> ": "is blank", "holds \"x1\", which is not a number", "holds
// \"nan\", which is not a finite number" (inf and numbers out of range too).
std::string ReadTableNumber(CDbfFile& table, int record, int field, double& value);

// Reads the coefficients of k variables. Empty on success; otherwise
// kParametersCannotOpen, or kTooFewCoefficients when the table holds fewer
// coefficient fields (fields other than "Phi" and "Flag") than the
// intercept field, when it has one, and k; or, when a coefficient used, the
// "Phi" or the "Flag" of record 0 is no finite number (or a Flag none of
// 0, 1 and 2): "The parameters file <path> cannot be used: the field <name>
// <why>." (ReadTableNumber's why).
std::string ReadSavedCoefficients(const std::string& path, int k, CSavedCoefficients& out);

// The "Phi" field of every record of an individual Phi table, in record
// order; NaN for a value that is blank, not a number or not finite (marked
// in notFinite, when given). Empty on success; kNoIndividualPhiField when
// the table cannot be opened or has no such field; kPhiFewerRecords when it
// holds fewer than `records` records (the records of the data table).
std::string ReadIndividualPhi(
    const std::string& path, int records, std::vector<double>& phi, std::vector<bool>* notFinite = nullptr);

// The set-up of a prediction from saved coefficients.
struct CPredictionModelRequest {
    // The chosen data-table fields and the parameters listed from the
    // coefficient table (only their number is used).
    int variables = 0;
    int parameters = 0;
    std::string coefficientFile;
    bool usePhi = false;
    std::string phiFile;
    // The data table: its record count is what the individual Phi table
    // must cover (not checked when it cannot be opened; the run says why).
    std::string dataFile;
    // The data table's identifier field (found in any case), matched with
    // the Phi table's "ID"; empty: the Phi by record position.
    std::string idField;
};

struct CPredictionModel {
    CSavedCoefficients coefficients;
    // Flag 2 with its table: one Phi per record of the data table (NaN for a
    // record whose identifier the Phi table does not hold).
    bool individualPhi = false;
    std::vector<double> phi;
    // Beside phi: the records whose Phi the table holds as a blank, a text
    // that is no number or a number that is not finite (their phi is NaN).
    std::vector<bool> phiNotFinite;
    // The Phi found by the records' identifiers, and the records (deleted
    // ones aside) without one.
    bool phiById = false;
    int withoutPhi = 0;

    // The Phi of data record r (by its position in the file).
    double PhiOf(int r) const
    {
        return individualPhi ? phi[static_cast<std::size_t>(r)] : coefficients.phi;
    }
};

// The refusals in their order: no variables or parameters, a mismatch of
// their numbers, no coefficient table, a table that cannot be read or is too
// short; then, for Flag 2 only, no individual Phi table (or "Use Phi" off),
// a table without "Phi", one with fewer records than the data table (when
// the Phi is not found by identifier). With
// any other Flag "Use Phi" is ignored and the single Phi (or 0) is used.
// Empty on success.
std::string LoadPredictionModel(const CPredictionModelRequest& request, CPredictionModel& model);

// The model types of a prediction: the link of the saved model.
enum class PredictionLink : int { Poisson = 0, Normal = 1, Probit = 2, Logit = 3 };
// Its values, first to last.
constexpr std::pair<PredictionLink, PredictionLink> ChoicesOf(PredictionLink)
{
    return {PredictionLink::Poisson, PredictionLink::Logit};
}
// The report's name of a link: "Poisson", "OLS", "Binomial Probit",
// "Binomial Logit".
const char* PredictionLinkName(int link);
// The predicted value of the linear predictor eta: exp(eta), eta, the
// normal distribution function, or the logistic function (computed without
// overflow for any eta).
double InverseLink(int link, double eta);
