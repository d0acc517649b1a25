#pragma once
// Inside the user-interface layer: the Qt event that carries a window message
// and the table of window handles.
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QEvent>
#include <QObject>

#include "platform/Messages.h"

// The state a blocking sender waits on. The event completes it when it has
// been handled, and also when it is destroyed unhandled (its window went away).
class CMessageTarget;
class CMessageEvent;

struct SendState {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool running = false;
    bool handled = false;
    LRESULT result = 0;

    // The receiver calls this before it handles the message; false when the
    // sender has stopped waiting (the message must then not be handled, since
    // its parameters may point into the sender's stack).
    bool TryStart();
    void Finish(bool wasHandled, LRESULT value);
    // Shutdown: releases the sender unless the receiver is already at work.
    void Abandon();
};

// Handles a message event for the target on the user-interface thread
// (used by the window widgets).
void DeliverMessageEvent(CMessageTarget* target, CMessageEvent* event);

class CMessageEvent : public QEvent {
public:
    CMessageEvent(unsigned message, WPARAM wParam, LPARAM lParam, std::shared_ptr<SendState> state = nullptr);
    ~CMessageEvent() override;

    static QEvent::Type EventType();

    unsigned m_message;
    WPARAM m_wParam;
    LPARAM m_lParam;
    std::shared_ptr<SendState> m_state;
};

// Receives the window messages of one handle (the window's widget).
class CMessageTarget {
public:
    virtual ~CMessageTarget() = default;
    // The object the events are posted to (lives on the user-interface thread).
    virtual QObject* EventReceiver() = 0;
    // Handles a message on the user-interface thread.
    virtual LRESULT HandleMessage(unsigned message, WPARAM wParam, LPARAM lParam) = 0;
};

// Gives the target a new handle.
WindowHandle RegisterMessageTarget(CMessageTarget* target);
// After this no message reaches the target (pending ones are dropped with
// their receiver object).
void UnregisterMessageTarget(WindowHandle handle);
CMessageTarget* FindMessageTarget(WindowHandle handle); // user-interface thread only

// Marks the calling thread as the user-interface thread and creates the
// object that serves thread messages and calls. Called by CUiApplication.
void InitUiThread();
void ResetUiShutdown(); // for tests that start the user interface again
