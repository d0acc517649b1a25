#pragma once
// The graph window: one x-y curve, or up to three over the same x values,
// scaled into a plotting area with axes, numbered tick marks on both, a zero
// line and a legend with the range of y. It keeps its own copy of the data
// (CGraphData), so whoever filled it may go on at once.
//
// Routines ask for graphs on their own threads through their page
// (ShowGraphWindow): the window opens on the user-interface thread and the
// routine is not held up. Dialogs of the user interface may also fill one
// and run it modally.
#include <memory>
#include <string>
#include <vector>

#include "app/calc/GraphData.h"
#include "platform/ui/AxisTicks.h"
#include "platform/ui/Dialog.h"

class QPainter;

enum : unsigned {
    IDD_GRAPH = 205,
    IDC_GRAPH_LEGEND = 1271,
    IDC_GRAPH_YLABEL = 1275,
    IDC_GRAPH_XLABEL = 1277,
    IDC_GRAPH_TITLE = 1599,
};

class CGraphDlg : public CDialog {
public:
    explicit CGraphDlg(CWnd* parent = nullptr);
    ~CGraphDlg() override;

    void SetTitle(const std::string& text) { m_data.SetTitle(text); }
    void SetXLabel(const std::string& text) { m_data.SetXLabel(text); }
    void SetYLabel(const std::string& text) { m_data.SetYLabel(text); }
    void SetLegend(const std::string& text) { m_data.SetLegend(text); }
    void SetScatter(int scatter) { m_data.SetScatter(scatter); }
    void SetThirdCurve(int third) { m_data.SetThirdCurve(third); }
    // Copies the data. When there is nothing to draw the user is told why
    // ("Not enough data to make a graph." or "All data points are the same,
    // unable to graph.") and false is returned. User-interface thread.
    bool SetData(int n, const double* firstY, const double* secondY, const double* x, const double* thirdY);
    // Takes a copy of data filled elsewhere.
    void SetGraph(const CGraphData& data);

    const CGraphData& GetGraph() const { return m_data; }
    // The geometry of the last layout (recomputed after every size change).
    const CGraphLayout& GetLayout() const { return m_layout; }

    // Draws the graph (the window's canvas calls it).
    void Paint(QPainter& painter) const;

    // Closes a window opened by ShowGraphWindow and frees it.
    void OnOK() override;
    void OnCancel() override;

protected:
    bool OnInitDialog() override;
    void OnSize(int type, int cx, int cy) override;
    void PlaceControls(int width, int height);
    void CloseModeless();

private:
    CGraphData m_data;
    CGraphLayout m_layout;
    bool m_modeless = false;

    friend void ShowGraphWindow(const CGraphData& graph, WindowHandle owner);
};

// The tick marks of the graph's axes: on the x axis at the bin distances
// when the x values are consecutive multiples of a bin width (a correlogram
// by distance bin, lags), else at round values; round values on the y axis.
CAxisTicks AxisTicksX(const CGraphData& data);
CAxisTicks AxisTicksY(const CGraphData& data);

// Opens a graph window with a copy of the data over the owner window (none:
// no owner). From any thread; it returns at once. When the data have nothing
// to draw, the user is told why instead.
void ShowGraphWindow(const CGraphData& graph, WindowHandle owner = WindowHandle{});
// The graph windows open now (user-interface thread; for tests).
std::vector<CGraphDlg*> GetOpenGraphWindows();
// Closes every graph window opened by ShowGraphWindow.
void CloseGraphWindows();
