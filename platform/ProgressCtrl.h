#pragma once
// A progress bar as computation code sees it: a position from 0 to 100. The
// user interface implements it over its own bar (a result page's, a wait
// window's); computations take it as an optional pointer and never show a
// window themselves.
class CProgressCtrl {
public:
    virtual ~CProgressCtrl() = default;
    virtual void SetPos(int position) = 0;
};
