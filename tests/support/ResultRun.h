#pragma once
// A run controller for the results-window tests: it hands the routines the
// window's pages, adds their pages to it and records what it is told. Tests
// declare their routines after it, so that the routines (and their pages)
// go first, as the run controller frees them before its window.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include "app/results/MainResultDlg.h"
#include "app/calc/CalcThread.h"
#include "tests/support/UiTestHelpers.h"

class ResultRun : public CRunOwner {
public:
    ResultRun() : window(this) {}
    CResultPageFactory* GetResultPageFactory() override { return &window; }
    void AddResultPage(CResultPageLink* page) override { window.AddPage(page); }
    void PostEnded(CCalcThread* routine) override
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_ended.push_back(routine);
    }
    void StopAll() override
    {
        ++stopAllCalls;
        for (CCalcThread* routine : m_routines)
            routine->Stop();
    }
    void GetStudyAreaSetting(double& area, int& unit) const override
    {
        area = 0.0;
        unit = 0;
    }

    // As the run controller starts a routine: suspended, initialised, resumed.
    void Start(CCalcThread& routine)
    {
        routine.CreateThread(true);
        routine.Init(nullptr, nullptr, this);
        routine.SetSeed(3);
        m_routines.push_back(&routine);
        routine.ResumeThread();
    }
    bool HasEnded(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return std::count(m_ended.begin(), m_ended.end(), routine) > 0;
    }
    int EndedCount(const CCalcThread* routine) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return static_cast<int>(std::count(m_ended.begin(), m_ended.end(), routine));
    }

    CMainResultDlg window;
    int stopAllCalls = 0;

private:
    mutable std::mutex m_mutex;
    std::vector<CCalcThread*> m_ended;
    std::vector<CCalcThread*> m_routines;
};

// The page of a routine (the window made it).
inline CResultDialog* PageOf(CCalcThread& routine)
{
    return dynamic_cast<CResultDialog*>(routine.GetResultPage());
}

inline bool ShowsLine(CResultDialog* page, const std::string& prefix)
{
    for (const std::string& line : page->GetShownLines())
        if (line.compare(0, prefix.size(), prefix) == 0)
            return true;
    return false;
}

// Runs the action on the next modal dialog as soon as it is open.
inline void OnNextModal(std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

template <class T>
T* Control(QWidget* dialog, int id)
{
    return dialog->findChild<T*>(QStringLiteral("control%1").arg(id));
}
