#pragma once
// The likelihood graph of a calibration file: the densities by distance as
// a red curve over black axes, a tick mark every "one tick-mark equals"
// distance, and the ranges and sample size beside it.
#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QPainter;

enum : unsigned {
    IDD_JTC_GRAPH = 167,
    IDC_JG_INFO = 1271,
    IDC_JG_VLABEL = 1275,
    IDC_JG_HLABEL = 1277,
    IDC_JG_TITLE = 1599,
};

class CJtcGraphDlg : public CDialog {
public:
    explicit CJtcGraphDlg(CWnd* parent = nullptr);
    ~CJtcGraphDlg() override;

    void SetTitle(const std::string& title) { m_strTitle = title; }
    const std::string& GetTitle() const { return m_strTitle; }
    // Reads the file for a graph in the output unit (0 miles .. 4 metres)
    // with the vertical label. False, after telling the user why, when the
    // file has fewer than 2 bins or all its distances or all its densities
    // are the same.
    bool Load(const std::string& fileName, int outputUnit, const std::string& verticalLabel);

    double GetTick() const { return m_tick; }
    int GetDecimals() const { return m_decimals; }
    int GetTickCount() const { return static_cast<int>(m_ticks.size()); }
    const std::string& GetHorizontalLabel() const { return m_strHorizontal; }
    const std::string& GetVerticalLabel() const { return m_strVertical; }
    const std::string& GetInfoText() const { return m_strInfo; }
    // The curve's pixels of the last paint (empty until then or after a resize).
    const std::vector<int>& GetPixelX() const { return m_pixelX; }
    const std::vector<int>& GetPixelY() const { return m_pixelY; }

    // Draws the graph (the window's canvas calls it).
    void Paint(QPainter& painter);

protected:
    bool OnInitDialog() override;
    void OnSize(int type, int cx, int cy) override;

private:
    void PlaceControls(int width, int height);

    std::string m_strTitle = "Journey-to-Crime Likelihood by Distance";
    std::string m_strHorizontal, m_strVertical, m_strInfo;
    std::vector<double> m_distances, m_densities; // metres, as read
    int m_sampleSize = 0;
    double m_metreFactor = 1.0; // metres in one output unit
    double m_tick = 0.0;
    int m_decimals = 0;
    std::vector<double> m_ticks; // metres from the smallest distance
    std::vector<int> m_pixelX, m_pixelY;
    int m_plotWidth = 0, m_plotHeight = 0;
};
