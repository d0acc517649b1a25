#pragma once
// The run controller of one computation (being built).
#include "platform/Thread.h"

class CMainThread : public CThread {
public:
    void StopAll() {}
};
