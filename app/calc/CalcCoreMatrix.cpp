#include "app/calc/CalcCoreMatrix.h"

#include <cstdio>

CCalcCoreMatrix::CCalcCoreMatrix()
{
    // A worker per processor for every pass: they run on kept system threads.
    ReuseSystemThread();
}

CCalcCoreMatrix::~CCalcCoreMatrix()
{
    // A thread still waiting to be resumed runs out without its block.
    m_bBlockTaken.store(true);
    if (IsStarted() && !HasEnded()) {
        RequestStop();
        PostThreadMsg(WM_QUIT);
        ResumeThread();
    }
    Join();
}

void CCalcCoreMatrix::SetRange(std::shared_ptr<CRowIterator> source, std::shared_ptr<CRowPass> pass, int first, int last,
                               int block)
{
    m_nBlock = block;
    m_pSource = std::move(source);
    m_pPass = std::move(pass);
    m_nFirst = first;
    m_nLast = last;
}

bool CCalcCoreMatrix::GiveUpBlock()
{
    return !m_bBlockTaken.exchange(true);
}

void CCalcCoreMatrix::GetName(std::string& shortName, std::string& longName)
{
    shortName = "Rows";
    longName = "Row worker";
}

CResultPagePtr CCalcCoreMatrix::CreateResultPage(CResultPageFactory&)
{
    return nullptr;
}

void CCalcCoreMatrix::Calculate()
{
    if (m_pSource && m_pPass && !m_bBlockTaken.exchange(true)) {
        m_pSource->Begin(*m_pPass);
        try {
            if (m_nBlock >= 0 && m_pPass->HasBlockRows())
                m_pSource->ComputeBlock(*m_pPass, m_nBlock, &m_bStopRequested);
            else
                m_pSource->ComputeRows(*m_pPass, m_nFirst, m_nLast, &m_bStopRequested);
        } catch (...) {
            m_pSource->End(*m_pPass);
            RequestStop();
            PostThreadMsg(WM_QUIT);
            throw;
        }
        m_pSource->End(*m_pPass);
    }
    // The thread ends after its block (whether or not a stop was asked for
    // before: the quit message is posted in any case).
    RequestStop();
    PostThreadMsg(WM_QUIT);
}

void CCalcCoreMatrix::ReportError(const std::string& text)
{
    if (m_pSource && m_pPass) {
        m_pSource->ReportRowError(*m_pPass, text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.c_str());
}
