#pragma once
// The spatial-temporal moving average: the incidents in time order (equal
// times keep their input order), each replaced by the mean location of the
// window of s / 2 incidents before and after it; written as the table of
// window means and as the "STMA" path layer, and shown as rows on a row page.
#include <string>
#include <vector>

#include "app/calc/CalcThread.h"
#include "routines/spacetime/SpaceTimeSettings.h"

class CCalcSpatialTemporalAverage : public CCalcThread {
public:
    CCalcSpatialTemporalAverage(const CSpaceTimeSettings& settings, const CRunContext& context);

    void Cleanup() override;
    void GetName(std::string& shortName, std::string& longName) override;
    void Calculate() override;
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void OnInit() override;

    const std::vector<double>& GetMeanX() const { return m_meanX; }
    const std::vector<double>& GetMeanY() const { return m_meanY; }
    const std::string& GetErrorText() const { return m_error; }
    // The report lines of rows first.. (from 1), as the page shows them.
    std::vector<std::string> DisplayLines(int first);

protected:
    bool OnCalcMessage(const ThreadMessage& message) override;

private:
    void ShowRows(CResultPageLink* page);

    CSpaceTimeSettings m_settings;
    int m_nSpan = 5;
    std::string m_error;
    std::vector<double> m_meanX, m_meanY;
};
