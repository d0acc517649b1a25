#pragma once
// Starts the user interface: the Qt application on the calling thread, which
// becomes the user-interface thread. Numbers in files and reports never follow
// the user's locale: Qt's start sets every locale category from the
// environment, and LC_NUMERIC is put back to "C" at once.
#include <memory>

class QApplication;

class CUiApplication {
public:
    CUiApplication(int& argc, char** argv);
    // Shuts the user interface down: blocking calls from other threads are
    // released, and the windows that are still waiting to be deleted go.
    ~CUiApplication();
    CUiApplication(const CUiApplication&) = delete;
    CUiApplication& operator=(const CUiApplication&) = delete;

    QApplication& App() { return *m_app; }
    // Runs the event loop until Quit.
    int Exec();
    static void Quit(int code = 0);
    // Handles the events that are waiting (tests and long work on the
    // user-interface thread).
    static void ProcessEvents();

private:
    std::unique_ptr<QApplication> m_app;
};
