#pragma once
// A graph window's picture as the graph tests look at it: saved in the build
// folder (left there to look at) and the pixels of its pure red, blue and
// green curves counted.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <QImage>

#include "app/results/GraphDlg.h"
#include "tests/support/UiTestHelpers.h"

struct CurveColours {
    int red = 0, blue = 0, green = 0;
};

// The pixels of a pure red, a pure blue and a green curve in the picture.
inline void CountCurveColours(const std::string& path, CurveColours& colours)
{
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << path;
    colours = CurveColours();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            colours.red += qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
            colours.blue += qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
            colours.green += qGreen(c) > 120 && qRed(c) < 60 && qBlue(c) < 60;
        }
}

// The window at 720 x 520 saved as <build folder>/<name>.png; its curves'
// pixels.
inline void PictureGraphWindow(CGraphDlg* window, const std::string& name, CurveColours& colours)
{
    window->GetWidget()->resize(720, 520);
    Pump(50);
    const std::string path = std::string(ZENTRAFEL_BUILD_DIR) + "/" + name + ".png";
    std::filesystem::remove(path);
    ASSERT_TRUE(window->SaveWindowImage(path));
    CountCurveColours(path, colours);
}

// Closes every graph window that is open.
inline void CloseGraphWindows()
{
    for (CGraphDlg* open : GetOpenGraphWindows())
        open->GetWidget()->close();
    Pump(20);
}

// Shows the graph in its window (the only graph window open), pictures it
// as <name> and closes it again.
inline void ShowAndPictureGraph(const CGraphData& graph, const std::string& name, CurveColours& colours)
{
    ShowGraphWindow(graph);
    ASSERT_EQ(GetOpenGraphWindows().size(), 1u);
    CGraphDlg* window = GetOpenGraphWindows()[0];
    PictureGraphWindow(window, name, colours);
    window->DestroyWindow();
    Pump(20);
}

// The routine's whole run on the test's thread, then its residual graph.
template <class Routine> void CalculateResidualGraph(Routine& routine, CGraphData& graph)
{
    routine.Init(nullptr, nullptr, nullptr);
    routine.Calculate();
    ASSERT_TRUE(routine.IsComputed()) << routine.GetMessage();
    routine.FillResidualGraph(graph);
    ASSERT_TRUE(graph.IsReady()) << graph.GetErrorText();
}
