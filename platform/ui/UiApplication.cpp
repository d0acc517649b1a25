#include "platform/ui/UiApplication.h"

#include <clocale>

#include <QApplication>

#include "platform/ui/CommonDialogs.h"
#include "platform/ui/MessageEvent.h"
#include "platform/ui/ScriptSession.h"
#include "platform/ui/Wnd.h"

CUiApplication::CUiApplication(int& argc, char** argv)
{
    m_app = std::make_unique<QApplication>(argc, argv);
    // QApplication has just called setlocale(LC_ALL, "").
    std::setlocale(LC_NUMERIC, "C");
    m_app->setApplicationName(ToQt(GetApplicationTitle()));
    m_app->setOrganizationName("Vellacore");
    // The program ends when its main dialog says so, not when a window closes.
    m_app->setQuitOnLastWindowClosed(false);
    ResetUiShutdown();
    InitUiThread();
    // A scripted session (ZENTRAFEL_SCRIPT) takes the user's part.
    StartScriptFromEnvironment();
}

CUiApplication::~CUiApplication()
{
    EndEnvironmentScript();
    BeginUiShutdown();
    // Windows destroyed late are deleted by the loop: give it one last turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

int CUiApplication::Exec()
{
    return m_app->exec();
}

void CUiApplication::Quit(int code)
{
    QCoreApplication::exit(code);
}

void CUiApplication::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
