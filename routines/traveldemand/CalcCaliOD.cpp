#include "routines/traveldemand/CalcCaliOD.h"

#include <algorithm>
#include <cmath>

#include "app/calc/ReportWriter.h"
#include "data/PointSet.h"
#include "data/StringUtil.h"
#include "data/distance/DistanceMatrix.h"
#include "data/formats/DbfFile.h"
#include "platform/Executor.h"
#include "routines/common/ReportLines.h"
#include "routines/common/DecayFunction.h"

CCalcCaliOD::CCalcCaliOD(const CODModelSettings& settings, const CRunContext& context)
    : CCalcGravityRoutine(settings, context, false)
{
}

CCalcCaliOD::~CCalcCaliOD() = default;

void CCalcCaliOD::GetName(std::string& shortName, std::string& longName)
{
    shortName = "CaliOD";
    longName = "Calibrate origin-destination model";
}

void CCalcCaliOD::Cleanup()
{
    m_balance.reset();
    CCalcGravityRoutine::Cleanup();
}

bool CCalcCaliOD::SetUp()
{
    const CODModelSettings& s = m_settings;
    const CPointSet* primary = GetData();
    if (!MakeImpedance(primary))
        return false;
    m_error = LoadGravityZones(s, primary, GetSecondData(), m_zones);
    if (!m_error.empty())
        return false;
    if (!PrepareImpedance(primary))
        return false;
    m_A.assign(static_cast<std::size_t>(m_zones.OriginCount()), 1.0);
    m_B.assign(static_cast<std::size_t>(m_zones.DestinationCount()), 1.0);
    if (s.constraint == ODConstraint::Both)
        m_balance = std::make_unique<CGravityBalance>(m_zones.O, m_zones.D, s.originExponent, s.destExponent);
    if (s.constraint == ODConstraint::Destinations)
        m_matrix = GetDistanceMatrix(*m_zones.destSet, *m_zones.originSet);
    else
        m_matrix = GetDistanceMatrix(*m_zones.originSet, *m_zones.destSet);
    return true;
}

void CCalcCaliOD::AddRow(CDistanceRow& row)
{
    if (!m_ready)
        return;
    const int r = row.GetIndex(), n = row.GetCount();
    const bool byDestination = m_settings.constraint == ODConstraint::Destinations;
    if (r < 0 || r >= (byDestination ? m_zones.DestinationCount() : m_zones.OriginCount()))
        return;
    std::vector<double> d(row.GetValues(), row.GetValues() + n);
    const bool externalRow = !byDestination && m_zones.externalOrigin && r == m_zones.OriginCount() - 1;
    // The external zone's row is the external length, not a distance.
    if (!externalRow)
        CountUnjoined(row);
    PrepareImpedanceRow(d.data(), n, m_intraLength, externalRow, byDestination && m_zones.externalOrigin,
                        m_externalLength);
    std::vector<double> f(static_cast<std::size_t>(n));
    m_function->Evaluate(static_cast<unsigned>(n), d.data(), f.data());
    const std::size_t k = static_cast<std::size_t>(r);
    switch (m_settings.constraint) {
    case ODConstraint::Origins:
        m_A[k] = SingleConstraintCoefficient(m_zones.O[k], m_settings.originExponent, f.data(), m_Db.data(), n);
        break;
    case ODConstraint::Destinations:
        m_B[k] = SingleConstraintCoefficient(m_zones.D[k], m_settings.destExponent, f.data(), m_Oa.data(), n);
        break;
    case ODConstraint::Both:
        std::copy(f.begin(), f.end(), m_balance->Row(r));
        break;
    }
}

void CCalcCaliOD::ComputeStatistic()
{
    if (!m_ready)
        return;
    if (m_balance) {
        CExecutor executor;
        m_iterations = m_balance->Run(kMaxBalanceCalls, 1e-6, executor);
        m_lastChange = m_balance->LastChange();
        m_converged = m_balance->Converged(1e-6);
        m_A = m_balance->A();
        m_B = m_balance->B();
    }
    WriteTable();
}

void CCalcCaliOD::WriteTable()
{
    const COutputSelection& out = m_settings.coefficientsOutput;
    m_tableError.clear();
    if (out.code == 0 || out.fileName.empty())
        return;
    CDbfFile table;
    CFileException error;
    const bool a = m_settings.constraint != ODConstraint::Destinations;
    const bool b = m_settings.constraint != ODConstraint::Origins;
    bool ok = table.Create(out.fileName, &error) && (!a || table.AddField("A", CDbfFile::FIELD_DECIMAL, 15, 6)) &&
              (!b || table.AddField("B", CDbfFile::FIELD_DECIMAL, 15, 6));
    if (ok) {
        const int records = a ? m_zones.OriginCount() : m_zones.DestinationCount();
        for (int r = 0; r < records && ok; ++r) {
            int field = 0;
            if (a)
                ok = table.WriteDouble(r, field++, m_A[static_cast<std::size_t>(r)]);
            if (ok && b)
                ok = table.WriteDouble(r, field, r < m_zones.DestinationCount() ? m_B[static_cast<std::size_t>(r)] : 0.0);
        }
    }
    if (!ok) {
        const std::string reason = table.GetErrorText();
        table.Abandon();
        m_tableError = {ErrorBannerText(), "File open in another application. Close it or rename output.",
                        out.fileName + (reason.empty() ? std::string() : ": " + reason)};
        return;
    }
    table.Close();
    m_tablePath = table.GetFilePath();
}

int CCalcCaliOD::RowCount()
{
    if (!m_ready)
        return 0;
    return m_settings.constraint == ODConstraint::Destinations ? m_zones.DestinationCount() : m_zones.OriginCount();
}

int CCalcCaliOD::HeaderLines(std::vector<std::string>& lines)
{
    const std::size_t before = lines.size();
    const CReportWriter files(*this, kFileStyle);
    lines.push_back(" Calibrate origin-destination model:");
    lines.push_back(RuleText(26));
    lines.push_back("");
    lines.push_back(files.Label("Predicted origin file") + m_settings.originTable);
    lines.push_back(files.Label("Predicted destination file") + m_settings.destTable);
    lines.push_back(files.Label("Probability function") + m_functionName);
    return static_cast<int>(lines.size() - before);
}

int CCalcCaliOD::WindowHeaderLines(std::vector<std::string>& lines, int first, int last)
{
    const std::size_t before = lines.size();
    if (m_settings.constraint == ODConstraint::Both) {
        lines.push_back(Format("    Number of iterations:.............%d", m_iterations));
        if (!m_converged)
            lines.push_back(Format("    Not converged: last change %g after %d iterations.", m_lastChange, m_iterations));
    }
    lines.push_back("");
    lines.push_back(Format("    Displaying %d points(s) starting from %d", last - first, first + 1));
    lines.push_back("");
    switch (m_settings.constraint) {
    case ODConstraint::Origins:
        lines.push_back("    Row Number    Predicted A");
        lines.push_back(ColumnRuleText("    ", {10, 10}, "    "));
        break;
    case ODConstraint::Destinations:
        lines.push_back("    Column Number     Predicted B");
        lines.push_back(ColumnRuleText("    ", {13, 11}, "     "));
        break;
    case ODConstraint::Both:
        lines.push_back("    Row Number     Predicted A      Predicted B");
        lines.push_back(ColumnRuleText("    ", {10, 10}, "     ") + "       " + ColumnRuleText("", {11}) + "   ");
        break;
    }
    return static_cast<int>(lines.size() - before);
}

void CCalcCaliOD::FormatRow(std::string& text, int row)
{
    const std::size_t k = static_cast<std::size_t>(row);
    switch (m_settings.constraint) {
    case ODConstraint::Origins:
        text = Format("      %05d       %.6f", row + 1, m_A[k]);
        break;
    case ODConstraint::Destinations:
        text = Format("      %05d           %.6f", row + 1, m_B[k]);
        break;
    case ODConstraint::Both:
        text = row < m_zones.DestinationCount() ? Format("      %05d        %.6f         %.6f", row + 1, m_A[k], m_B[k])
                                                : Format("      %05d        %.6f", row + 1, m_A[k]);
        break;
    }
}

void CCalcCaliOD::TrailingLines(std::vector<std::string>& lines) const
{
    lines.insert(lines.end(), m_tableError.begin(), m_tableError.end());
}
