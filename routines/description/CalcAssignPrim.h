#pragma once
// Assignment of incidents to zones: CCalcAssignPrim gives every primary point
// to its nearest secondary point, CCalcPointinPolygon to every zone polygon
// that holds it. Both count the points per zone, optionally weight the count
// by a value of the zone, write the secondary file's table again with the
// new fields, and show the counts on a row page in windows of 45 rows.
#include <string>
#include <vector>

#include "routines/common/CalcDisMatrix.h"
#include "routines/description/ZoneAssignment.h"

class CCalcAssignPrim : public CCalcDisMatrix {
public:
    struct Record {
        int point = 0; // from 1
        int count = 0;
        double weighted = 0.0;
        bool hasWeight = false;
    };

    // The matrix's unit is not used: the page shows counts.
    explicit CCalcAssignPrim(const CAssignmentSettings& settings)
        : CCalcDisMatrix(CDistanceMatrixSettings()), m_settings(settings)
    {
    }

    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    // The first call computes; later ones show the rows from r0 (from 0).
    void Display(int firstRow, int firstColumn) override;
    // The assignment rows first..last (1-based as asked, cut to the rows) as
    // the page shows them.
    std::string SaveText(int firstRow, int lastRow) override;

    const std::vector<Record>& GetResults() const { return m_results; }

private:
    void Compute();
    void PrintHeader();
    std::vector<std::string> TableLines(int r0) const;
    void Fail(const std::vector<std::string>& lines);

    CAssignmentSettings m_settings;
    std::vector<Record> m_results;
    bool m_bComputed = false;
    bool m_bWeighted = false;
};

class CCalcPointinPolygon : public CCalcThread {
public:
    explicit CCalcPointinPolygon(const CAssignmentSettings& settings) : m_settings(settings) { }

    void Init(CPointSet* data, CPointSet* secondData, CRunOwner* owner) override;
    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    // The report of the window of rows from r0 (from 0).
    void Display(int firstRow);
    // The rows first..last (1-based as asked, cut to the rows) as the page shows them.
    std::string SaveText(int firstRow, int lastRow) const;
    // Forwards to ReportError.
    void ReportPolygonError(const std::string& text) { ReportError(text); }

    const std::vector<int>& GetCounts() const { return m_counts; }
    const std::vector<double>& GetWeightedCounts() const { return m_weighted; }
    bool IsWeighted() const { return m_bWeighted; }

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;
    void OnSaveRows(std::unique_ptr<CSaveRowsRequest> request) override;

private:
    void Fail(const std::vector<std::string>& lines);
    std::vector<std::string> RowLines(int r0, int r1) const;

    CAssignmentSettings m_settings;
    std::string m_strZoneFile;
    std::vector<int> m_counts;
    std::vector<double> m_weighted;
    int m_nPrimary = 0;
    int m_nSecondary = 0;
    bool m_bWeighted = false;
    bool m_bComputed = false;
    std::vector<std::string> m_notes;
};
