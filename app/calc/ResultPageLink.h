#pragma once
// A routine's result page as the routine sees it. The page itself is a window
// of the user interface; the routine reaches it only through this interface,
// whose operations may be called from any thread and never wait for the
// user-interface thread: what the routine hands over is copied, and the page
// shows it when its window gets round to it. Tests give routines pages of
// their own that need no display.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileReplacement.h"
#include "platform/TextFile.h"

class CCalcThread;
class CGraphData;

class CResultPageLink {
public:
    virtual ~CResultPageLink() = default;

    // The short name is the tab caption and the stem of file names; the long
    // name becomes the page's title line.
    virtual void SetNames(const std::string& shortName, const std::string& longName) = 0;
    virtual std::string GetShortName() const = 0;
    // The routine class the page shows (as its routine row names it): the
    // manual's page for it, where the short name is shared by routines.
    virtual void SetRoutineClass(const std::string& /*routineClass*/) { }
    // The routine thread that serves the page: the page posts its requests
    // (stop, graphs, rows) to it. The routine hands itself over when it is
    // initialised and takes itself back (none) before it is destroyed; a
    // closing page lets go of it after it has asked it to stop. Never called
    // while the routine holds its page lock (a closing page takes that lock
    // while it holds the thread).
    virtual void SetServingThread(CCalcThread* thread) = 0;
    // A copy of the lines to show, in place of those shown before.
    virtual void SetLines(std::vector<std::string> lines) = 0;
    // The title line becomes base + " -- " + text (text empty: base), where
    // base is the long name (fromLongName) or the current title line.
    virtual void SetStatusText(const std::string& text, bool fromLongName) = 0;
    virtual std::string GetTitleLine() const = 0;
    // Has the page redisplay its title line (WM_RESULT_REFRESH).
    virtual void Refresh() = 0;
    // The page's own progress bar, 0..100.
    virtual void SetProgress(int percent) = 0;
    // True while the page's window exists.
    virtual bool IsWindow() const = 0;
    // Asks the page's window to close (WM_CLOSE); false when there is no
    // window to ask. A closing page asks its routine to stop and posts it the
    // quit message.
    virtual bool Close() = 0;
    // Shows a graph window over the page. The window keeps a copy of the data
    // and does not hold up the caller.
    virtual void ShowGraph(const CGraphData& graph) = 0;

    // Pages that show a window of rows (sliders for the first row and column).
    virtual bool IsMatrixPage() const { return false; }
    virtual void EnableSliders(bool /*rows*/, bool /*columns*/) {}
    // The first row and column become 1; the sliders take the ranges.
    virtual void PostSliderRanges(int /*rowMin*/, int /*rowMax*/, int /*columnMin*/, int /*columnMax*/) {}
    // The first row and column chosen with the sliders (1-based).
    virtual void GetRowWindow(int& firstRow, int& firstColumn) const
    {
        firstRow = 1;
        firstColumn = 1;
    }

    // Gives the page up (the routine is done with it). The user interface
    // frees its pages on its own thread.
    virtual void Release() { delete this; }
};

struct CResultPageRelease {
    void operator()(CResultPageLink* page) const
    {
        if (page)
            page->Release();
    }
};
using CResultPagePtr = std::unique_ptr<CResultPageLink, CResultPageRelease>;

// Makes result pages in the results window (its tab control is their parent).
class CResultPageFactory {
public:
    virtual ~CResultPageFactory() = default;
    // A page of text.
    virtual CResultPagePtr CreateTextPage() = 0;
    // A page of text with up to four buttons (empty captions: no button);
    // each button asks the routine for a graph (WM_CALC_SHOW_GRAPH, 0..3).
    virtual CResultPagePtr CreateButtonsPage(const std::array<std::string, 4>& captions) = 0;
    // A page that shows a window of rows chosen with sliders.
    virtual CResultPagePtr CreateMatrixPage() = 0;
};

// The record a row page posts to its routine with WM_CALC_SAVE_ROWS: an open
// text file and the rows to write (first 0 and last -1: every row). The
// receiver owns it. The file is a temporary one of the replacement: it takes
// the place of the file the user named only once it is complete.
struct CSaveRowsRequest {
    CFileReplacement replacement;
    std::unique_ptr<CTextFile> file;
    int firstRow = 0;
    int lastRow = -1;
};

// Hands the request to the routine thread (WM_CALC_SAVE_ROWS); true when the
// thread took it. Otherwise (no thread, or one that has ended) nothing has
// been written and the file is closed and deleted here.
bool PostSaveRowsRequest(CCalcThread* thread, std::unique_ptr<CSaveRowsRequest> request);
// Closes and removes the request's temporary file: the file the user named
// stays as it was.
void DiscardSaveRowsRequest(std::unique_ptr<CSaveRowsRequest> request);
