#pragma once
// What the forecasting engine keeps about a run (its settings, its results
// and a log) and the files it writes from the store: the statistics report of
// simple or Holt smoothing and three comma-separated exports.
#include <memory>
#include <string>
#include <vector>

class CForecastData;

struct ForecastSettings {
    // 0 days (365 periods a year), 1 weeks (52), anything else months (12).
    int periodKind = 0;
    // 0 district-specific seasonal indexes, anything else jurisdiction-wide.
    int indexLevel = 0;
    int holt = 0;
    int simple = 0;
    int trigg = 0;
    double triggAlpha = 0.0;
    double triggBeta = 0.0;
    std::string dataFileName;
    std::string outputFileName;
    std::string reportPath;
    // 1 one set of constants for the whole jurisdiction, 0 one per district.
    int parameterLevel = 0;
    double triggThreshold = 0.0;
    int withCoordinates = 0;
};

// Periods per year of a period kind.
int PeriodsOfKind(int periodKind);

struct ForecastResults {
    double simpleAlpha = 0.0;
    double mse = 0.0;
    double sse = 0.0;
    double holtAlpha = 0.0;
    double holtGamma = 0.0;
    // Per area (absent until a smoothing with constants per area sets them).
    std::shared_ptr<std::vector<double>> areaSimpleAlphas;
    std::shared_ptr<std::vector<double>> areaHoltAlphas;
    std::shared_ptr<std::vector<double>> areaHoltGammas;
    std::shared_ptr<std::vector<double>> areaSse;
};

class CForecastParams {
public:
    // Defaults: period kind 2 and index level 2, everything else 0 or empty.
    CForecastParams();

    void SetSettings(const ForecastSettings& settings) { m_settings = settings; }
    ForecastSettings GetSettings() const { return m_settings; }
    void SetResults(const ForecastResults& results) { m_results = results; }
    // A copy; the per-area arrays are shared.
    ForecastResults GetResults() const { return m_results; }
    void AppendLog(const std::string& text) { m_log += text + "\n"; }
    const std::string& GetLog() const { return m_log; }

private:
    ForecastSettings m_settings;
    ForecastResults m_results;
    std::string m_log;
};

class CForecastReport {
public:
    CForecastReport(const CForecastData& data, const CForecastParams& params) : m_data(data), m_params(params) {}

    // The statistics report to the settings' report path; false (nothing
    // written, an earlier file left as it was) when it cannot be written,
    // with the file and the reason in error (when given).
    bool WriteSimpleReport(std::string* error = nullptr) const;
    bool WriteHoltReport(std::string* error = nullptr) const;
    // The exports to the settings' output file name.
    bool WriteSeasonalCsv() const;
    bool WriteSimpleCsv() const;
    bool WriteHoltCsv() const;

    // The report's lines (what the two report operations write).
    std::vector<std::string> SimpleReportLines() const;
    std::vector<std::string> HoltReportLines() const;

private:
    std::vector<std::string> ReportLines(bool holt) const;
    bool WriteLines(const std::string& path, const std::vector<std::string>& lines, std::string* error = nullptr) const;
    std::string RowStart(int area, int year, int period) const;

    const CForecastData& m_data;
    const CForecastParams& m_params;
};

// Writes the lines (each followed by CR LF) to a file beside the path and
// renames it over the path once complete (CFileReplacement: in a routine's
// run, once the run has ended well); false when it cannot, with the file and
// the reason in error (when given).
bool WriteTextFileAside(const std::string& path, const std::vector<std::string>& lines, std::string* error = nullptr);
