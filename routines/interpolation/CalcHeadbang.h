#pragma once
// Head-bang smoothing of zone rates, counts and created rates, and the
// interpolation of the smoothed values to the reference grid.
//
// The smoothing finds every zone's neighbour list once, then repeats passes
// over the lists on every core until no value changes (at most ten); the
// rows shown are the zones with their smoothed values, and the table
// "RateHB", "VolHB" or "CRateHB" is written aside and renamed into place.
//
// The interpolation is the single kernel density estimate with the
// head-bang values as the intensities of the primary points.
//
// No Qt here.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/CalcThreadRow.h"
#include "routines/interpolation/CalcKernelDensity.h"
#include "routines/interpolation/HeadBang.h"
#include "routines/interpolation/Interpolation2Settings.h"

class CDbfFile;

class CCalcHeadbangStat : public CCalcThreadRow {
public:
    static constexpr int kMaxPasses = 10;

    explicit CCalcHeadbangStat(const CInterpolation2Settings& settings);
    ~CCalcHeadbangStat() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;

    void StartPass() override;
    void ComputeStatistic() override;
    int RowCount() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;
    int WriteDbf(CDbfFile& table) override;

    // --- state (after the passes) ---
    bool IsReady() const { return m_ready; }
    int GetPassCount() const { return m_passes; }
    const std::vector<double>& GetSmoothed() const { return m_smoothed; }
    const std::vector<double>& GetWeights() const { return m_weights; }
    const CHeadBangNeighbours& GetNeighbours() const { return m_lists; }
    // The path of the table written (empty when none was).
    const std::string& GetTablePath() const { return m_tablePath; }
    long long GetBaseline() const { return m_baseline; }

protected:
    void OnInit() override;

private:
    bool SetUp();
    void Refuse(const std::string& text);
    const char* TypeName() const;
    const char* TablePrefix() const;

    const CInterpolation2Settings m_settings;
    bool m_ready = false;
    int m_type = -1;
    long long m_baseline = 1;
    const CPointSet* m_set = nullptr;
    std::vector<std::string> m_ids;
    std::vector<double> m_xs, m_ys;
    std::vector<double> m_weights;
    std::unique_ptr<CHeadBangData> m_data;
    CHeadBangNeighbours m_lists;
    std::vector<double> m_smoothed;
    int m_passes = 0;
    // What the smoothing met ("Negative value" once a pass, a distance that
    // could not be measured), printed under the report's header.
    std::vector<std::string> m_warnings;
    std::string m_tablePath;
};

class CCalcInterpolatedHeadbangStat : public CCalcKernelDensity {
public:
    explicit CCalcInterpolatedHeadbangStat(const CInterpolation2Settings& settings);
    ~CCalcInterpolatedHeadbangStat() override;

    void GetName(std::string& shortName, std::string& longName) override;
    void Cleanup() override;
    void StartPass() override;
    int HeaderLines(std::vector<std::string>& lines) override;
    int WindowHeaderLines(std::vector<std::string>& lines, int first, int last) override;
    void FormatRow(std::string& text, int row) override;
    void FormatFileRow(std::string& text, int row) override;

protected:
    void OnInit() override;
    const CPointSet* SingleSet(InputFile file) override;
    const char* GridPrefix() const override { return "IHB"; }

private:
    const CInterpolation2Settings m_hbSettings;
    std::unique_ptr<CPointSet> m_valueSet;
};
