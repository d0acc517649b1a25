#include "routines/traveldemand/CalcApplyOD.h"

#include <algorithm>
#include <cmath>

#include "app/calc/LayerOutput.h"
#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "data/formats/FileOutput.h"
#include "data/geometry/ResultShape.h"
#include "routines/common/ReportLines.h"
#include "routines/common/DecayFunction.h"

CCalcApplyOD::CCalcApplyOD(const CODModelSettings& settings, const CRunContext& context)
    : CCalcGravityRoutine(settings, context, true)
{
}

CCalcApplyOD::~CCalcApplyOD() = default;

void CCalcApplyOD::GetName(std::string& shortName, std::string& longName)
{
    shortName = "ApplyOD";
    longName = "Apply predicted origin-destination model";
}

bool CCalcApplyOD::SetUp()
{
    const CODModelSettings& s = m_settings;
    const CPointSet* primary = GetData();
    m_coefficientsFile = TrimWhitespace(s.coefficientsFile);
    // Both ticked (only a parameter file can do so): the application would
    // read a table the calibration may be writing.
    if (s.calibrate && s.apply) {
        m_error = "Calibration and application cannot run in one computation.";
        return false;
    }
    if (!MakeImpedance(primary))
        return false;
    if (s.useFormula == 1 && s.distribution == 0)
        m_functionName = "Negative exponential";
    m_error = LoadGravityZones(s, primary, GetSecondData(), m_zones, false);
    if (!m_error.empty())
        return false;
    const int nO = m_zones.OriginCount(), nD = m_zones.DestinationCount();
    m_A.assign(static_cast<std::size_t>(nO), 1.0);
    m_B.assign(static_cast<std::size_t>(nD), 1.0);
    m_error = ReadCoefficients();
    if (!m_error.empty())
        return false;
    m_error = CheckGravityZones(m_zones.originIds, m_zones.destIds, m_zones.sumO, m_zones.sumD);
    if (!m_error.empty())
        return false;
    if (!PrepareImpedance(primary))
        return false;
    AppendZoneCoordinates(*m_zones.originSet, m_ox, m_oy);
    AppendZoneCoordinates(*m_zones.destSet, m_dx, m_dy);
    m_F.assign(static_cast<std::size_t>(nO) * static_cast<std::size_t>(nD), 0.0);
    // The external zone's drawing position over the other origin zones.
    const int drawn = m_zones.externalOrigin && nO > 1 ? nO - 1 : nO;
    ExternalZonePosition(s.externalPosition, m_ox, m_oy, drawn, s.externalX, s.externalY, m_externalX, m_externalY);
    m_lines = static_cast<long long>(std::trunc(s.linkNum));
    m_matrix = GetDistanceMatrix(*m_zones.originSet, *m_zones.destSet);
    return true;
}

std::string CCalcApplyOD::ReadCoefficients()
{
    if (m_coefficientsFile.empty())
        return "Parameters file is empty.";
    CDbfFile table;
    if (!table.Open(m_coefficientsFile, true))
        return "Parameters file cannot be opened: " + m_coefficientsFile +
               (table.GetErrorText().empty() ? std::string() : " (" + table.GetErrorText() + ")");
    const int records = table.GetRecordCount(), fields = table.GetFieldCount();
    const int nO = m_zones.OriginCount(), nD = m_zones.DestinationCount();
    // A coefficient that is no finite number, or is negative, refuses the
    // table with its field and record.
    std::string problem;
    auto read = [&](int record, int field, std::vector<double>& into) {
        const double value = table.ReadDouble(record, field);
        if (problem.empty()) {
            std::string name;
            int width = 0, decimals = 0;
            table.GetFieldInfo(field, name, width, decimals);
            problem = NonNegativeValueProblem(value, m_coefficientsFile, name, record);
        }
        into[static_cast<std::size_t>(record)] = value;
    };
    switch (m_settings.constraint) {
    case ODConstraint::Origins:
        if (records != nO || fields < 1)
            return "Mismatch between number of A and origin zones.";
        for (int i = 0; i < nO; ++i)
            read(i, 0, m_A);
        break;
    case ODConstraint::Destinations:
        if (records != nD || fields < 1)
            return "Mismatch between number of B and destination zones.";
        for (int j = 0; j < nD; ++j)
            read(j, 0, m_B);
        break;
    case ODConstraint::Both:
        if (records != nO || fields != 2)
            return "Mismatch between number of A,B and origin,destination zones.";
        for (int i = 0; i < nO; ++i)
            read(i, 0, m_A);
        for (int j = 0; j < nD; ++j)
            read(j, 1, m_B);
        break;
    }
    if (!problem.empty())
        return problem;
    return std::string();
}

void CCalcApplyOD::AddRow(CDistanceRow& row)
{
    if (!m_ready)
        return;
    const int r = row.GetIndex(), n = row.GetCount();
    if (r < 0 || r >= m_zones.OriginCount() || n != m_zones.DestinationCount())
        return;
    // The external zone's row is the external length, not a distance.
    if (!(m_zones.externalOrigin && r == m_zones.OriginCount() - 1))
        CountUnjoined(row);
    std::vector<double> d(row.GetValues(), row.GetValues() + n);
    PrepareImpedanceRow(d.data(), n, m_intraLength, m_zones.externalOrigin && r == m_zones.OriginCount() - 1, false,
                        m_externalLength);
    m_function->Evaluate(static_cast<unsigned>(n), d.data(), &m_F[static_cast<std::size_t>(r) * static_cast<std::size_t>(n)]);
}

void CCalcApplyOD::ComputeStatistic()
{
    if (!m_ready)
        return;
    SetProgress(0);
    const int nO = m_zones.OriginCount(), nD = m_zones.DestinationCount();
    m_flows.resize(static_cast<std::size_t>(nO) * static_cast<std::size_t>(nD));
    double sum = 0.0;
    for (int i = 0; i < nO; ++i)
        for (int j = 0; j < nD; ++j) {
            const std::size_t k = static_cast<std::size_t>(i) * nD + j;
            double t = m_Oa[static_cast<std::size_t>(i)] * m_Db[static_cast<std::size_t>(j)] * m_F[k] *
                       m_B[static_cast<std::size_t>(j)] * m_A[static_cast<std::size_t>(i)];
            if (t < m_settings.minimumTrips)
                t = 0.0;
            m_flows[k] = ODFlow {i, j, t};
            sum += t;
        }
    if (sum == 0.0) {
        // Nothing to scale: every cell lies below the minimum.
        m_error = "All predicted cells are below the minimum number of trips per cell.";
        m_flows.clear();
        return;
    }
    const double scale = m_zones.sumO / sum;
    for (ODFlow& flow : m_flows)
        flow.trips *= scale;
    if (!WriteTable())
        return;
    SetProgress(0);
    WriteLayers();
}

bool CCalcApplyOD::WriteTable()
{
    const COutputSelection& out = m_settings.tableOutput;
    if (out.code == 0 || out.fileName.empty())
        return true;
    CDbfFile table;
    CFileException error;
    bool ok = table.Create(out.fileName, &error) && table.AddField("ORIGIN", CDbfFile::FIELD_TEXT, 16, 0) &&
              table.AddField("DEST", CDbfFile::FIELD_TEXT, 16, 0);
    for (const char* name : {"ORIGINX", "ORIGINY", "DESTX", "DESTY", "PREDTRIPS"})
        ok = ok && table.AddField(name, CDbfFile::FIELD_DECIMAL, 15, 6);
    const int total = static_cast<int>(m_flows.size());
    const int step = total / 100;
    for (int k = 0; ok && k < total; ++k) {
        const ODFlow& f = m_flows[static_cast<std::size_t>(k)];
        const std::size_t i = static_cast<std::size_t>(f.origin), j = static_cast<std::size_t>(f.destination);
        ok = table.WriteText(k, 0, m_zones.originIds[i]) && table.WriteText(k, 1, m_zones.destIds[j]) &&
             table.WriteDouble(k, 2, m_ox[i]) && table.WriteDouble(k, 3, m_oy[i]) && table.WriteDouble(k, 4, m_dx[j]) &&
             table.WriteDouble(k, 5, m_dy[j]) && table.WriteDouble(k, 6, f.trips);
        if (step == 0 || (k + 1) % step == 0)
            SetProgress(static_cast<int>(static_cast<long long>(k + 1) * 100 / total));
    }
    if (!ok) {
        const std::string reason = table.GetErrorText();
        table.Abandon();
        m_error = "File open in another application. Close it or rename output." +
                  (reason.empty() ? std::string() : " " + out.fileName + ": " + reason);
        m_flows.clear();
        return false;
    }
    table.Close();
    return true;
}

void CCalcApplyOD::WriteLayers()
{
    const int nO = m_zones.OriginCount(), nD = m_zones.DestinationCount();
    std::string layerError;
    // The intra-zonal flows, in table order.
    if (m_settings.pointsOutput.code != 0) {
        try {
            if (std::unique_ptr<CFileOutput> points = CreateLayerOutput(GetRunContext(), m_settings.pointsOutput, "PODTPoints")) {
                for (int i = 0; i < nO; ++i)
                    for (int j = 0; j < nD; ++j) {
                        const std::size_t a = static_cast<std::size_t>(i), b = static_cast<std::size_t>(j);
                        if (m_ox[a] != m_dx[b] || m_oy[a] != m_dy[b] || m_zones.originIds[a] != m_zones.destIds[b])
                            continue;
                        CPointShape point("PODTPoints", m_ox[a], m_oy[a]);
                        if (point.WriteWithRecord(*points, m_zones.originIds[a], m_zones.destIds[b],
                                                  m_flows[a * static_cast<std::size_t>(nD) + b].trips, 0.0))
                            ++m_pointsWritten;
                    }
                points->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    // Largest first; equal flows in table order.
    std::stable_sort(m_flows.begin(), m_flows.end(), [](const ODFlow& a, const ODFlow& b) { return a.trips > b.trips; });
    m_sorted = true;
    // A negative count draws nothing.
    if (m_settings.linksOutput.code != 0 && m_lines > 0) {
        try {
            if (std::unique_ptr<CFileOutput> links = CreateLayerOutput(GetRunContext(), m_settings.linksOutput, "PODT")) {
                const long long count = std::min<long long>(m_lines, static_cast<long long>(m_flows.size()));
                for (long long k = 0; k < count; ++k) {
                    const ODFlow& f = m_flows[static_cast<std::size_t>(k)];
                    const std::size_t i = static_cast<std::size_t>(f.origin), j = static_cast<std::size_t>(f.destination);
                    const bool external = IsExternalZone(m_zones.originIds[i]);
                    const double xs[2] = {external ? m_externalX : m_ox[i], m_dx[j]};
                    const double ys[2] = {external ? m_externalY : m_oy[i], m_dy[j]};
                    CAttributedShape line("PODT", xs, ys, 2);
                    if (line.Write(*links, m_zones.originIds[i], m_zones.destIds[j], f.trips, 0.0, false))
                        ++m_linesWritten;
                }
                links->Close();
            }
        } catch (const std::exception& e) {
            layerError = e.what();
        }
    }
    if (!layerError.empty())
        ReportLayerFailure(layerError);
}

int CCalcApplyOD::RowCount()
{
    return m_ready ? m_zones.OriginCount() * m_zones.DestinationCount() : 0;
}

int CCalcApplyOD::HeaderLines(std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    const CReportWriter files(*this, kFileStyle);
    lines.push_back("Apply predicted origin-destination model:");
    lines.push_back(RuleText(26));
    lines.push_back("");
    lines.push_back(files.Label("Predicted origin file") + m_settings.originTable);
    lines.push_back(files.Label("Predicted destination file") + m_settings.destTable);
    lines.push_back(files.Label("Modeled coefficients file") + m_coefficientsFile);
    lines.push_back(files.Label("Measure of impedance") + "Distance");
    lines.push_back(files.Label("Impedance function") + m_functionName);
    return static_cast<int>(lines.size() - before);
}

int CCalcApplyOD::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    const std::size_t before = lines.size();
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    lines.push_back("         OriginID       DestinationID      PredTrips");
    lines.push_back(ColumnRuleText("         ", {9}) + "      " + ColumnRuleText("", {13}) + "      " +
                    ColumnRuleText("", {10}) + "   ");
    return static_cast<int>(lines.size() - before);
}

void CCalcApplyOD::FormatRow(std::string& text, int row)
{
    const ODFlow& f = m_flows[static_cast<std::size_t>(row)];
    text = Format("%16s    %16s       %.6f", OriginId(f.origin).c_str(), DestinationId(f.destination).c_str(), f.trips);
}
