#pragma once
// The results window's shared progress bar and status line: one routine or
// row source at a time owns it. Ownership changes under the progress lock
// ("CMainResultDlgMutex"); the display is told under the same lock, so what it
// shows never runs backwards, and it must therefore not wait for anything
// (the results window posts to its window).
//
// The most recently made results window publishes its bar process-wide;
// routine threads and row sources reach it through GetResultsProgress.
#include <memory>
#include <string>

#include "data/distance/RowSource.h"
#include "platform/SyncObjects.h"

// Row sources show their passes on it too (CRowProgressBar).
class CSharedProgress : public CRowProgressBar {
public:
    CSharedProgress();
    ~CSharedProgress() override;
    CSharedProgress(const CSharedProgress&) = delete;
    CSharedProgress& operator=(const CSharedProgress&) = delete;

    // Takes the bar if it is free; true on success.
    bool ClaimProgress(const void* owner) override;
    // Each acts only when the bar is free (it is then taken) or already
    // held by this owner.
    void SetProgressText(const std::string& text, const void* owner);
    void SetProgressPos(int percent, const void* owner);
    void UpdateProgress(const void* owner, const std::string& text, int percent) override;
    // If the owner holds the bar: the bar is free, position 0, and the status
    // "Finished" (while a run is open: "Processing data", for other routines
    // still work).
    void ReleaseProgress(const void* owner) override;
    // A run opens before its routines start and closes when every routine
    // and every simulation run has ended: the bar is then free and full,
    // with the status "Finished" (or the status line kept, when keepText).
    // The closed run's bar stays so: what routines do afterwards (a graph,
    // rows shown again) moves their pages' bars only. CloseRun after the
    // first does nothing.
    void OpenRun();
    void CloseRun(bool keepText = false);
    bool IsRunClosed() const;
    // Opened and not closed yet: the run computes.
    bool IsRunOpen() const;

    // The window's own status line (no owner needed).
    void SetStatusLine(const std::string& text);

    const void* GetProgressOwner() const;
    std::string GetStatusText() const;
    int GetPosition() const;

protected:
    // Shows the status line and the position; called under the progress
    // lock, so it must not wait for another thread.
    virtual void ShowProgress(const std::string& /*text*/, int /*percent*/) {}

private:
    bool UseLocked(const void* owner);

    std::unique_ptr<CMutex> m_lock;
    const void* m_owner = nullptr;
    std::string m_text;
    int m_position = 0;
    bool m_runOpen = false;
    bool m_runClosed = false;
};

// The bar of the most recently made results window (none before the first).
std::shared_ptr<CSharedProgress> GetResultsProgress();
void SetResultsProgress(std::shared_ptr<CSharedProgress> progress);
// Forgets the bar if it is the one published (a results window going away).
void ClearResultsProgress(const CSharedProgress* progress);
