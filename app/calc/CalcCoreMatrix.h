#pragma once
// The row worker: one thread that computes one contiguous block of a row
// source's rows for every receiver of a pass. The run controller starts one
// per block (one block per processor) like a routine: created suspended,
// initialised, given a seed and its range, resumed. It has no page; its
// thread ends after its block, and its end is reported to the run controller
// as a routine's is. Its system thread is kept for the next worker.
#include <atomic>
#include <memory>

#include "app/calc/CalcThread.h"
#include "data/distance/RowSource.h"

class CCalcCoreMatrix : public CCalcThread {
public:
    CCalcCoreMatrix();
    // A worker whose thread was created but never ran is ended here (without
    // computing its block).
    ~CCalcCoreMatrix() override;

    // The source, the pass and the rows [first, last) of the block, which is
    // block `block` of the pass (-1: the pass does not know its blocks'
    // rows). Set before the thread is resumed.
    void SetRange(std::shared_ptr<CRowIterator> source, std::shared_ptr<CRowPass> pass, int first, int last,
                  int block = -1);
    // The block will not be computed by this worker (it could not be
    // started): true when it had not been taken yet, so the caller accounts
    // for it (CRowIterator::AbandonBlock).
    bool GiveUpBlock();

    // Begin, the rows of the block (until done or stopped; when the pass
    // shares its blocks' rows out, then rows the other blocks still hold),
    // End; End also
    // when computing raised an exception, which then goes on to the
    // catch-all. Then the worker stops and its thread ends.
    void Calculate() override;
    // The worker has no page: every receiver of its pass gets the text
    // (CRowIterator::ReportRowError), so the routines' reports say it; a
    // worker without a pass writes it to the standard error stream.
    void ReportError(const std::string& text) override;
    // None.
    CResultPagePtr CreateResultPage(CResultPageFactory& parent) override;
    void GetName(std::string& shortName, std::string& longName) override;

    CRowIterator* GetSource() const { return m_pSource.get(); }
    const std::shared_ptr<CRowPass>& GetPass() const { return m_pPass; }
    int GetFirstRow() const { return m_nFirst; }
    int GetLastRow() const { return m_nLast; }
    int GetBlock() const { return m_nBlock; }

private:
    std::shared_ptr<CRowIterator> m_pSource;
    std::shared_ptr<CRowPass> m_pPass;
    int m_nFirst = 0;
    int m_nLast = 0;
    int m_nBlock = -1;
    std::atomic<bool> m_bBlockTaken{false};
};
