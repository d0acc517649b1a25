#pragma once
// Pictures for docs/screenshots: with ZENTRAFEL_SCREENSHOTS=<folder> set (the
// tests then run under a real X server, see docs/screenshots/README.md) a
// test leaves the window as it shows it there, as <folder>/<name>.png.
#include <cstdlib>
#include <string>

#include <QPixmap>
#include <QString>
#include <QWidget>

#include "tests/support/UiTestHelpers.h"

inline void SaveScreenshot(QWidget* window, const std::string& name)
{
    const char* folder = std::getenv("ZENTRAFEL_SCREENSHOTS");
    if (!folder || !window)
        return;
    Pump(50);
    window->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
