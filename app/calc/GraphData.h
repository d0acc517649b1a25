#pragma once
// What a graph window shows: one x-y curve, or up to three curves over the
// same x values, with a title, axis labels and a legend. A routine fills one
// on its own thread and hands it to its page; the window keeps its own copy.
//
// The drawing geometry is worked out here too, without the user interface:
// the plotting area starts 60 pixels from the left and 30 from the top and
// leaves 20 pixels on the right and 125 below; points are scaled into it from
// the data's ranges.
#include <string>
#include <vector>

class CGraphData {
public:
    enum Status { GRAPH_EMPTY, GRAPH_READY, GRAPH_TOO_FEW_POINTS, GRAPH_ALL_EQUAL };

    void SetTitle(const std::string& text) { m_title = text; }
    void SetXLabel(const std::string& text) { m_xLabel = text; }
    // The y axis's title, drawn turned beside its numbers.
    void SetYLabel(const std::string& text) { m_yLabel = text; }
    // An axis label with the unit its values are in, as a reader says it:
    // "Distance (feet)" for "Distance" in "Feet"; the label alone when the
    // axis has no unit (an empty one).
    static std::string LabelWithUnit(const std::string& label, const std::string& unit);
    // Lines separated by new lines.
    void SetLegend(const std::string& text) { m_legend = text; }
    // 1 (the default): the first curve as points; 0: every curve as lines.
    void SetScatter(int scatter) { m_scatter = scatter != 0; }
    // Includes the third y array (off by default).
    void SetThirdCurve(int third) { m_thirdCurve = third != 0; }
    // The frame of a correlogram of lags 0..maxLag (before SetData): the x
    // axis from 0 to maxLag with a tick and a "%3.1f" label at every lag, the
    // y range covering the curves and at least -1 to 1, the y ticks evenly
    // from 1 to -1, dotted lines at 1, 0 and -1 with their labels, axes 3
    // pixels wide, and the legend's extremes as "%f".
    void SetCorrelogramFrame(int maxLag)
    {
        m_correlogram = true;
        m_maxLag = maxLag;
    }
    bool IsCorrelogram() const { return m_correlogram; }
    // The dotted lines' y values (the correlogram's 1, 0 and -1; none otherwise).
    std::vector<double> GetGuideLines() const;
    // The x labels' format: "%3.1f" for a correlogram, else "%1.2f".
    const char* GetLabelFormat() const { return m_correlogram ? "%3.1f" : "%1.2f"; }
    int GetAxisWidth() const { return m_correlogram ? 3 : 1; }

    // Copies n values of each array (the third only when the third curve is
    // on; it may be none otherwise) and works out the ranges and the x-axis
    // labels. GRAPH_TOO_FEW_POINTS for n below 2 and GRAPH_ALL_EQUAL when the
    // x or the y values span nothing: there is then nothing to draw and
    // GetErrorText says why.
    Status SetData(int n, const double* firstY, const double* secondY, const double* x, const double* thirdY);

    Status GetStatus() const { return m_status; }
    bool IsReady() const { return m_status == GRAPH_READY; }
    // "Not enough data to make a graph." or "All data points are the same,
    // unable to graph."; empty when the graph is ready or has no data yet.
    std::string GetErrorText() const;

    const std::string& GetTitle() const { return m_title; }
    const std::string& GetXLabel() const { return m_xLabel; }
    const std::string& GetYLabel() const { return m_yLabel; }
    const std::string& GetLegend() const { return m_legend; }
    // The legend followed by "Min Y:  %.3f\nMax Y:  %.3f".
    std::string GetLegendText() const;
    bool IsScatter() const { return m_scatter; }
    bool HasThirdCurve() const { return m_thirdCurve; }

    int GetCount() const { return m_count; }
    const std::vector<double>& GetX() const { return m_x; }
    // Curve 0, 1 or 2 (the third is empty unless it is included).
    const std::vector<double>& GetY(int curve) const;
    double GetMinX() const { return m_minX; }
    double GetMaxX() const { return m_maxX; }
    double GetMinY() const { return m_minY; }
    double GetMaxY() const { return m_maxY; }
    // The step between x-axis labels and the label values: from the smallest
    // x on, at least max(n, 8) of them and enough to reach the largest x.
    double GetLabelStep() const { return m_labelStep; }
    const std::vector<double>& GetLabelValues() const { return m_labels; }

    // The label step for an x range r: r > 50: ceil(r / 10); 15 < r <= 50: 5;
    // 3 < r <= 15: 1; 1 < r <= 3: ceil(r) / 10; otherwise, with p the
    // smallest power of ten from 10 up for which p r > 1, ceil(p r) / (10 p).
    static double LabelStep(double range);

private:
    std::string m_title;
    std::string m_xLabel;
    std::string m_yLabel;
    std::string m_legend;
    bool m_scatter = true;
    bool m_thirdCurve = false;
    bool m_correlogram = false;
    int m_maxLag = 7;
    Status m_status = GRAPH_EMPTY;
    int m_count = 0;
    std::vector<double> m_x;
    std::vector<double> m_y[3];
    std::vector<double> m_labels;
    double m_labelStep = 0.0;
    double m_minX = 0.0, m_maxX = 0.0, m_minY = 0.0, m_maxY = 0.0;
};

// Pixel geometry of a graph in a client area of a given size.
struct CGraphLayout {
    // The plotting area's left edge: the y axis's title and numbers are
    // left of it; 20 pixels are kept right of it.
    static constexpr int kLeft = 80;
    static constexpr int kRightMargin = 20;
    static constexpr int kTop = 30;
    static constexpr int kTickCount = 11;

    int width = 0;  // of the plotting area
    int height = 0;
    int bottom = 0; // kTop + height
    // Pixel positions of the points of each curve (the third only when
    // included).
    std::vector<int> pointX;
    std::vector<int> pointY[3];
    // The x-axis labels that lie on the axis (from its minimum to its
    // maximum) with their pixel x.
    std::vector<double> labelValues;
    std::vector<int> labelX;
    // The 11 tick marks of the y axis: top, every tenth of the height, bottom.
    std::vector<int> tickY;
    // The line y = 0, when 0 lies within the y range.
    bool hasZeroLine = false;
    int zeroY = 0;
    // The dotted lines (GetGuideLines) with their pixel y.
    std::vector<double> guideValues;
    std::vector<int> guideY;

    // Empty (no points) unless the data are ready.
    static CGraphLayout Compute(const CGraphData& data, int clientWidth, int clientHeight);
};
