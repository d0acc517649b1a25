#pragma once
// Exponential smoothing of every area's deseasonalised series, simple or by
// Holt's level-and-trend method, with the constants chosen by an exhaustive
// grid search (alpha = 0.01 .. 1.00; Holt: every pair of alpha and gamma,
// 10 000 candidates) that minimises the sum of squared one-step errors; the
// smallest constants win ties. The results are turned back into counts with
// the seasonal indexes, forecast one period ahead, and watched by the Trigg
// tracking signal.
//
// The search runs in parallel: over areas when every area has constants of
// its own, over candidates when one set serves all areas. Each candidate's
// sum is formed in the same order as a serial search (areas in index order,
// slots in time order), so every result equals the serial one bit for bit,
// on any number of the executor's workers.
#include <vector>

class CExecutor;
class CForecastData;
class CForecastParams;

class CAreaForecaster {
public:
    // The deseasonalised series of every area are made from the store's
    // counts and seasonal indexes (which must exist); the searches run on
    // the executor's workers.
    CAreaForecaster(CForecastParams& params, CForecastData& data, CExecutor& executor);

    // Simple or Holt smoothing by the settings' index level and parameter
    // level. False when a work series cannot be allocated (nothing is then
    // written into the cells).
    bool SmoothSimple();
    bool SmoothHolt();
    bool ComputeTrackingSignal(double alphaT, double betaT, double threshold);

    // The SSE of one candidate on one deseasonalised series (n values):
    // simple smoothing, and Holt for `count` gammas at once (each sse[j] is
    // added to, so that sums can run on over several areas).
    static double SimpleSse(const double* d, int n, double level0, double alpha);
    static void HoltSse(const double* d, int n, double level0, double trend0, double alpha, const double* gammas,
                        int count, double* sse);

private:
    // The seasonal index of an area and period (1..P).
    double Index(int area, int period) const;
    bool BuildSeries();
    void WriteSimple(int area, double alpha);
    // Writes the cells of an area at the pair; returns its SSE on counts.
    double WriteHolt(int area, double alpha, double gamma);

    CForecastParams& m_params;
    CForecastData& m_data;
    CExecutor& m_executor;
    bool m_ready = false;
    int m_first = 0;
    int m_n = 0;
    // The deseasonalised observed range of every area (n values each), and
    // each area's initial level and trend.
    std::vector<double> m_d;
    std::vector<double> m_level0;
    std::vector<double> m_trend0;
};
