/*
 * Runs a calculation thread whose behaviour a test supplies through function hooks, and counts
 * what the framework asked of it. The hooks are called from inside the overrides, so set them
 * before the routine starts. Compute ends with the value 42 and no error, which PrintResult writes
 * as 42.00.
 */
#pragma once
// A routine for the framework's tests: its steps are set by the test.
#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/calc/CalcThread.h"

class TestResult : public CCalcResult {
public:
    explicit TestResult(double value) : m_value(value) {}
    double GetValue(int) const override { return m_value; }

private:
    double m_value;
};

class TestRoutine : public CCalcThread {
public:
    ~TestRoutine() override
    {
        // Never leave a thread running behind a test that failed.
        if (IsStarted() && !HasEnded()) {
            // The stop request and the quit message go in before ResumeThread, so a thread held
            // suspended finds both when it first runs.
            RequestStop();
            PostThreadMsg(WM_QUIT);
            ResumeThread();
        }
        // Joined in the destructor's body because the hooks and counters that the thread uses are
        // destroyed right after it.
        Join();
    }

    void GetName(std::string& shortName, std::string& longName) override
    {
        shortName = "Test";
        longName = "Test routine";
    }
    bool Validate() override
    {
        if (validate)
            return validate(*this);
        return true;
    }
    void PrintHeader() override
    {
        Printf("    Test routine: %d points", 3);
        SetProgress(10);
    }
    std::unique_ptr<CCalcResult> Compute(bool& error) override
    {
        // Counted before the hook runs, so the hook already sees its own call.
        ++computeCalls;
        if (compute)
            compute(*this);
        error = false;
        SetProgress(100);
        return std::make_unique<TestResult>(42.0);
    }
    void PrintResult(const CCalcResult* result) override { Printf("    Statistic .............:  %.2f", result->GetValue(0)); }
    void ShowGraph(int button) override
    {
        ++graphCalls;
        lastButton = button;
        if (graph)
            graph(*this, button);
    }
    bool OnCalcMessage(const ThreadMessage& message) override
    {
        if (message.message == kCustomMessage) {
            ++customMessages;
            return true;
        }
        return false;
    }

    using CCalcThread::ShowGraphWindow;

    static constexpr unsigned kCustomMessage = WM_USER + 900;

    std::function<bool(TestRoutine&)> validate;
    std::function<void(TestRoutine&)> compute;
    std::function<void(TestRoutine&, int)> graph;
    std::atomic<int> computeCalls{0};
    std::atomic<int> graphCalls{0};
    // -1 means no button yet, since 0 is a real button.
    std::atomic<int> lastButton{-1};
    std::atomic<int> customMessages{0};
};
