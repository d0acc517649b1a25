#pragma once
// Small helpers of the user-interface tests.
#include <chrono>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include "platform/ui/UiApplication.h"
#include "platform/ui/Wnd.h"

// Handles events until the condition holds or the time runs out.
inline bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        CUiApplication::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Handles the events that are waiting for a while.
inline void Pump(int milliseconds = 30)
{
    PumpUntil([] { return false; }, milliseconds);
}

// A plain window (a widget) for message tests.
class CPlainWindow : public CWnd {
public:
    bool Create(QWidget* parent = nullptr)
    {
        if (IsWindow())
            return false;
        AttachWidget(new CWndWidget<QWidget>(this, parent));
        return true;
    }
};
