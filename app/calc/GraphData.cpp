/*
 * Keeps a graph's curves with their ranges and x-axis labels, and scales them to pixels. SetData
 * drops the earlier numbers, copies the arrays, works out ranges and labels and records a status;
 * CGraphLayout::Compute places points and labels only when that status is ready. The third curve
 * and the correlogram frame are read during SetData, so they have to be chosen before it. A
 * correlogram takes its own branch in both, with a frame fixed by its lags.
 */
#include "app/calc/GraphData.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "data/StringUtil.h"

std::string CGraphData::LabelWithUnit(const std::string& label, const std::string& unit)
{
    if (unit.empty())
        return label;
    std::string lower = unit;
    // std::tolower is undefined for negative values, which a plain char outside ASCII may have.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return label + " (" + lower + ")";
}

double CGraphData::LabelStep(double range)
{
    if (range > 50.0)
        return std::ceil(range * 0.1);
    if (range > 15.0)
        return 5.0;
    if (range > 3.0)
        return 1.0;
    if (range > 1.0)
        return std::ceil(range) / 10.0;
    // A range of 0.025 gives p = 100 and ceil(2.5) / 1000 = 0.003. The bound on p ends the loop
    // for a range of 0, which no power of ten lifts above 1.
    double p = 10.0;
    while (p * range <= 1.0 && p < 1e300)
        p *= 10.0;
    return std::ceil(p * range) / (10.0 * p);
}

CGraphData::Status CGraphData::SetData(int n, const double* firstY, const double* secondY, const double* x, const double* thirdY)
{
    // Cleared before the checks, so a refused call leaves no numbers of an earlier graph.
    m_count = 0;
    m_x.clear();
    for (auto& y : m_y)
        y.clear();
    m_labels.clear();
    m_labelStep = 0.0;
    m_minX = m_maxX = m_minY = m_maxY = 0.0;
    if (n < 2 || !firstY || !secondY || !x || (m_thirdCurve && !thirdY)) {
        m_status = GRAPH_TOO_FEW_POINTS;
        return m_status;
    }
    const auto count = static_cast<std::size_t>(n);
    m_count = n;
    m_x.assign(x, x + count);
    m_y[0].assign(firstY, firstY + count);
    m_y[1].assign(secondY, secondY + count);
    if (m_thirdCurve)
        m_y[2].assign(thirdY, thirdY + count);

    const auto [minX, maxX] = std::minmax_element(m_x.begin(), m_x.end());
    m_minX = *minX;
    m_maxX = *maxX;
    m_minY = m_y[0][0];
    m_maxY = m_y[0][0];
    // A third curve that is off is empty here and does not widen the range.
    for (const auto& y : m_y) {
        for (double v : y) {
            m_minY = std::min(m_minY, v);
            m_maxY = std::max(m_maxY, v);
        }
    }
    if (m_correlogram) {
        // Lags 0..maxLag, correlations at least from -1 to 1.
        m_minX = 0.0;
        // At least 1, so that the x range Compute divides by is never zero. The y range spans at
        // least 2, so flat curves can be drawn and the test for equal values is not needed.
        m_maxX = std::max(m_maxLag, 1);
        m_minY = std::min(m_minY, -1.0);
        m_maxY = std::max(m_maxY, 1.0);
        m_labelStep = 1.0;
        for (int lag = 0; lag <= static_cast<int>(m_maxX); ++lag)
            m_labels.push_back(lag);
        m_status = GRAPH_READY;
        return m_status;
    }
    if (m_maxX == m_minX || m_maxY == m_minY) {
        m_status = GRAPH_ALL_EQUAL;
        return m_status;
    }

    const double range = m_maxX - m_minX;
    m_labelStep = LabelStep(range);
    // Enough labels to reach the end of the axis (the steps that fit), and
    // never fewer than max(n, 8).
    const int fitting = static_cast<int>(std::floor(range / m_labelStep + 1e-9)) + 1;
    // A range of 2.4 has step 0.3 and 9 fitting labels; with n = 20 there are 20, up to 5.7 past
    // the minimum, and Compute leaves out those beyond the axis.
    const int labels = std::max({n, 8, fitting});
    m_labels.reserve(static_cast<std::size_t>(labels));
    for (int i = 0; i < labels; ++i)
        m_labels.push_back(m_minX + i * m_labelStep);
    m_status = GRAPH_READY;
    return m_status;
}

std::string CGraphData::GetErrorText() const
{
    switch (m_status) {
    case GRAPH_TOO_FEW_POINTS: return "Not enough data to make a graph.";
    case GRAPH_ALL_EQUAL: return "All data points are the same, unable to graph.";
    default: return std::string();
    }
}

std::string CGraphData::GetLegendText() const
{
    // Nothing is put between the two texts: the legend has to end with a new line for the extremes
    // to start on their own.
    if (m_correlogram)
        return m_legend + Format("Min Y:  %f\nMax Y:  %f", m_minY, m_maxY);
    return m_legend + Format("Min Y:  %.3f\nMax Y:  %.3f", m_minY, m_maxY);
}

std::vector<double> CGraphData::GetGuideLines() const
{
    return m_correlogram ? std::vector<double>{1.0, 0.0, -1.0} : std::vector<double>{};
}

const std::vector<double>& CGraphData::GetY(int curve) const
{
    // Out-of-range numbers go to the nearest curve: -1 to the first, 5 to the third.
    return m_y[curve < 0 ? 0 : (curve > 2 ? 2 : curve)];
}

CGraphLayout CGraphLayout::Compute(const CGraphData& data, int clientWidth, int clientHeight)
{
    CGraphLayout layout;
    // Never below one pixel, however small the window, since the scales divide by both sizes. A
    // client area of 500 by 355 gives 400 by 200, with the bottom at 230.
    layout.width = std::max(clientWidth - kLeft - kRightMargin, 1);
    layout.height = std::max(clientHeight - 155, 1);
    layout.bottom = kTop + layout.height;
    for (int i = 0; i < kTickCount; ++i)
        layout.tickY.push_back(kTop + (layout.bottom - kTop) * i / 10);
    // The size and the ticks are already set, so a frame can be drawn without data.
    if (!data.IsReady())
        return layout;

    const double unitsX = (data.GetMaxX() - data.GetMinX()) / layout.width;
    const double unitsY = (data.GetMaxY() - data.GetMinY()) / layout.height;
    auto pixelX = [&](double x) { return static_cast<int>(kLeft + (x - data.GetMinX()) / unitsX); };
    // Pixels grow downwards, so the smallest y lies at the bottom: for 0 to 10 over 200 pixels,
    // 2.5 lands at 230 - 50 = 180.
    auto pixelY = [&](double y) { return static_cast<int>(kTop + layout.height - (y - data.GetMinY()) / unitsY); };

    for (double x : data.GetX())
        layout.pointX.push_back(pixelX(x));
    for (int curve = 0; curve < 3; ++curve)
        for (double y : data.GetY(curve))
            layout.pointY[curve].push_back(pixelY(y));

    // Labels from the axis minimum on; none past the end of the axis.
    const double tolerance = (data.GetMaxX() - data.GetMinX()) * 1e-9;
    for (double v : data.GetLabelValues()) {
        // The labels ascend, so the first one past the end stops the loop; the tolerance keeps a
        // last label that rounding put just beyond it.
        if (v > data.GetMaxX() + tolerance)
            break;
        layout.labelValues.push_back(v);
        layout.labelX.push_back(pixelX(v));
    }

    if (data.IsCorrelogram()) {
        // Eleven ticks evenly from 1 down to -1; the dotted lines stand for
        // the zero line.
        layout.tickY.clear();
        // Placed by value, not by tenths of the height, because curves beyond -1 or 1 widen the
        // range.
        for (int i = 0; i < kTickCount; ++i)
            layout.tickY.push_back(pixelY(1.0 - 0.2 * i));
        for (double v : data.GetGuideLines()) {
            layout.guideValues.push_back(v);
            layout.guideY.push_back(pixelY(v));
        }
        return layout;
    }
    if (data.GetMinY() <= 0.0 && data.GetMaxY() >= 0.0) {
        layout.hasZeroLine = true;
        layout.zeroY = pixelY(0.0);
    }
    return layout;
}
