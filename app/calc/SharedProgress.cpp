/*
 * Holds one text, percentage and owner that several callers compete to write, and passes accepted
 * text and position changes to ShowProgress. An owner is a bare pointer that is only compared, so
 * it serves as an identity token. Owner calls are ignored once CloseRun has ended the run, until
 * OpenRun admits them again. The fields are guarded by m_lock, while g_publishedMutex guards just
 * the process-wide pointer to the current bar.
 */
#include "app/calc/SharedProgress.h"

#include <mutex>

#include "data/SyncFactories.h"

namespace {
std::mutex g_publishedMutex;
// The caller holds g_publishedMutex for as long as it uses the returned reference.
std::shared_ptr<CSharedProgress>& Published()
{
    static std::shared_ptr<CSharedProgress> progress;
    return progress;
}
} // namespace

CSharedProgress::CSharedProgress() : m_lock(CreateNamedMutex("CMainResultDlgMutex", this))
{
}

CSharedProgress::~CSharedProgress() = default;

// The caller must already hold m_lock, since the test and the taking of a free bar have to be one
// step.
bool CSharedProgress::UseLocked(const void* owner)
{
    if (m_runClosed)
        return false;
    if (!m_owner)
        m_owner = owner;
    return m_owner == owner;
}

bool CSharedProgress::ClaimProgress(const void* owner)
{
    CSingleLock lock(m_lock.get(), true);
    // Fails for the present owner too, unlike UseLocked, so success means the bar was free until
    // this call.
    if (m_owner || m_runClosed)
        return false;
    m_owner = owner;
    return true;
}

void CSharedProgress::SetProgressText(const std::string& text, const void* owner)
{
    CSingleLock lock(m_lock.get(), true);
    if (!UseLocked(owner))
        return;
    m_text = text;
    ShowProgress(m_text, m_position);
}

void CSharedProgress::SetProgressPos(int percent, const void* owner)
{
    CSingleLock lock(m_lock.get(), true);
    if (!UseLocked(owner))
        return;
    m_position = percent;
    ShowProgress(m_text, m_position);
}

void CSharedProgress::UpdateProgress(const void* owner, const std::string& text, int percent)
{
    CSingleLock lock(m_lock.get(), true);
    if (!UseLocked(owner))
        return;
    m_text = text;
    m_position = percent;
    ShowProgress(m_text, m_position);
}

void CSharedProgress::ReleaseProgress(const void* owner)
{
    CSingleLock lock(m_lock.get(), true);
    // CloseRun drops the owner, so a release that arrives after it ends here and leaves the final
    // text and position alone.
    if (!m_owner || m_owner != owner)
        return;
    m_owner = nullptr;
    m_text = m_runOpen ? "Processing data" : "Finished";
    m_position = 0;
    ShowProgress(m_text, m_position);
}

void CSharedProgress::OpenRun()
{
    CSingleLock lock(m_lock.get(), true);
    m_runOpen = true;
    m_runClosed = false;
}

void CSharedProgress::CloseRun(bool keepText)
{
    CSingleLock lock(m_lock.get(), true);
    // A second close must not replace a text the first one kept.
    if (m_runClosed)
        return;
    m_runClosed = true;
    m_runOpen = false;
    m_owner = nullptr;
    if (!keepText)
        m_text = "Finished";
    m_position = 100;
    ShowProgress(m_text, m_position);
}

void CSharedProgress::SetStatusLine(const std::string& text)
{
    CSingleLock lock(m_lock.get(), true);
    m_text = text;
    ShowProgress(m_text, m_position);
}

bool CSharedProgress::IsRunClosed() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_runClosed;
}

bool CSharedProgress::IsRunOpen() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_runOpen;
}

const void* CSharedProgress::GetProgressOwner() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_owner;
}

std::string CSharedProgress::GetStatusText() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_text;
}

int CSharedProgress::GetPosition() const
{
    CSingleLock lock(m_lock.get(), true);
    return m_position;
}

std::shared_ptr<CSharedProgress> GetResultsProgress()
{
    std::lock_guard<std::mutex> guard(g_publishedMutex);
    return Published();
}

void SetResultsProgress(std::shared_ptr<CSharedProgress> progress)
{
    std::lock_guard<std::mutex> guard(g_publishedMutex);
    Published() = std::move(progress);
}

void ClearResultsProgress(const CSharedProgress* progress)
{
    std::lock_guard<std::mutex> guard(g_publishedMutex);
    // A newer bar may have been published since; comparing first keeps an older window's departure
    // from removing it.
    if (Published().get() == progress)
        Published().reset();
}
