#include "platform/ui/ScriptSession.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include "platform/HostServices.h"
#include "platform/StringTrim.h"
#include "platform/System.h"
#include "platform/TempFiles.h"
#include "platform/Thread.h"
#include "platform/ui/CommonDialogs.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/QtDialogs.h"
#include "platform/ui/TabCtrl.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Unquote(const std::string& text)
{
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Splits at blanks; "..." keeps blanks inside a word.
bool SplitWords(const std::string& text, std::vector<std::string>& words)
{
    words.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= text.size())
            break;
        std::string word;
        if (text[i] == '"') {
            const std::size_t end = text.find('"', i + 1);
            if (end == std::string::npos)
                return false;
            word = text.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < text.size() && text[i] != ' ' && text[i] != '\t')
                word += text[i++];
        }
        words.push_back(word);
    }
    return true;
}

bool IsInteger(const std::string& word)
{
    if (word.empty())
        return false;
    std::size_t i = (word[0] == '-' || word[0] == '+') ? 1 : 0;
    if (i >= word.size())
        return false;
    for (; i < word.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i])))
            return false;
    return true;
}

bool FileExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Which file stands at a name (none: no file): a file put in its place
// under that name is another one.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st { };
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

// The dialogs of a session: answers from the script's queues; a message box
// nobody answered gets its default and is written to standard error.
class SessionDialogs : public ScriptedDialogs {
public:
    int MessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type) override
    {
        const int answer = ScriptedDialogs::MessageBox(owner, text, caption, type);
        std::fprintf(stderr, "zentrafel script: message box \"%s\" answered %s\n", text.c_str(), AnswerName(answer));
        return answer;
    }
    static const char* AnswerName(int answer)
    {
        switch (answer) {
        case IDOK: return "ok";
        case IDCANCEL: return "cancel";
        case IDYES: return "yes";
        case IDNO: return "no";
        default: return "?";
        }
    }
};

QWidget* MainWindowWidget()
{
    return WidgetFromHandle(GetMainWindow());
}

CDialog* DialogOf(QWidget* widget)
{
    return dynamic_cast<CDialog*>(WndFromWidget(widget));
}

// The top-level window made from the template (the results window).
QWidget* FindTopLevelByTemplate(unsigned templateId)
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        CDialog* dialog = DialogOf(widget);
        if (dialog && dialog->GetTemplateId() == templateId && widget->isVisible())
            return widget;
    }
    return nullptr;
}

// A dialog window the program opened (not the main window), by its title:
// exact, then trimmed and ignoring case; the active one wins.
QWidget* FindDialogWindow(const std::string& title)
{
    const std::string wanted = Lower(TrimWhitespace(title));
    QWidget* found = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible() || widget == MainWindowWidget() || !DialogOf(widget))
            continue;
        if (Lower(TrimWhitespace(ToStd(widget->windowTitle()))) != wanted)
            continue;
        if (!found || widget == QApplication::activeModalWidget() || widget->isActiveWindow())
            found = widget;
    }
    return found;
}

// A widget of the window with the caption (buttons).
QAbstractButton* FindButtonByCaption(QWidget* window, const std::string& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (ToStd(button->text()) == caption)
            return button;
    return nullptr;
}
} // namespace

// ---------------------------------------------------------------------------
// Pages and tabs

QWidget* FindPageWidget(QWidget* window, const std::string& title)
{
    if (!window)
        return nullptr;
    const std::string wanted = TrimWhitespace(title);
    std::vector<QWidget*> exact, loose;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        auto* page = dynamic_cast<CPropertyPage*>(WndFromWidget(widget));
        if (!page || page->GetWidget() != widget)
            continue;
        const std::string pageTitle = page->GetPageTitle();
        if (pageTitle == title || TrimWhitespace(pageTitle) == wanted)
            exact.push_back(widget);
        else if (Lower(TrimWhitespace(pageTitle)) == Lower(wanted))
            loose.push_back(widget);
    }
    // A group and its page may share a title ("Options"): the page inside wins.
    auto innermost = [](const std::vector<QWidget*>& found) -> QWidget* {
        for (QWidget* candidate : found) {
            bool holdsAnother = false;
            for (QWidget* other : found)
                holdsAnother = holdsAnother || (other != candidate && candidate->isAncestorOf(other));
            if (!holdsAnother)
                return candidate;
        }
        return nullptr;
    };
    if (QWidget* page = innermost(exact))
        return page;
    return innermost(loose);
}

bool SelectPageTabs(QWidget* page)
{
    // From the page outwards: each tab control that holds a page window
    // and the index of that page's tab.
    std::vector<std::pair<CTabControlWidget*, int>> clicks;
    for (QWidget* child = page; child && !child->isWindow(); child = child->parentWidget()) {
        auto* tab = dynamic_cast<CTabControlWidget*>(child->parentWidget());
        if (!tab)
            continue;
        auto* childPage = dynamic_cast<CPropertyPage*>(WndFromWidget(child));
        if (!childPage)
            continue;
        const std::string caption = CutCaption(childPage->GetPageTitle(), 40);
        int index = -1;
        for (int i = 0; i < tab->Count(); ++i)
            if (tab->Caption(i) == caption) {
                index = i;
                break;
            }
        if (index < 0)
            return false;
        clicks.emplace_back(tab, index);
    }
    // The user clicks the outermost tab first.
    for (auto it = clicks.rbegin(); it != clicks.rend(); ++it) {
        if (it->first->Current() != it->second)
            it->first->TabBar()->setCurrentIndex(it->second);
        QApplication::processEvents();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The session

struct CScriptSession::Impl {
    // What a command's step gives: done, failed (with the reason), still
    // under way (the step is called again a little later), under way but a
    // stage further (called again as soon as the events the stage queued
    // have been handled), under way and about to end (called again after a
    // millisecond), or done once an action it posted has run (the action
    // schedules the next step itself).
    enum class Result { Done, Failed, Pending, Advanced, Settling, Posted };

    std::vector<ScriptCommand> commands;
    std::size_t next = 0;
    bool started = false;
    bool finished = false;
    bool mainSeen = false;
    SessionDialogs dialogs;
    CommonDialogs* previousDialogs = nullptr;
    std::function<void(const std::string&)> onFailure;
    std::string failure;
    // The exit status of the failure: 2, or 3 when the command failed for
    // an output it could not write.
    int failureStatus = 2;
    // The folder of the script's file ("cd" takes relative folders from it;
    // empty: the working folder).
    std::string scriptFolder;
    // The step of a command that takes time, and its deadline.
    std::function<Result()> pending;
    Clock::time_point deadline;
    QPointer<QObject> timerOwner;

    void Schedule(int ms);
    void Step();
    // Gives the dialogs back to those installed before the session (once).
    void ReleaseDialogs();
    bool dialogsHeld = false;
    bool keepDialogs = false;
    void Fail(const ScriptCommand& command, const std::string& message);
    Result Perform(const ScriptCommand& command);

    Result Load(const ScriptCommand& command, bool save);
    Result SelectPage(const std::string& title, QWidget*& page);
    Result Set(const ScriptCommand& command);
    Result Click(const ScriptCommand& command);
    // The page with the title, brought forward, or else the program's dialog
    // window with that title; null (and the failure) when there is neither.
    CDialog* FindTarget(const std::string& title);
    Result Compute();
    Result Wait(const ScriptCommand& command);
    Result Pause(const ScriptCommand& command);
    Result SaveResults(const ScriptCommand& command);
    Result Screenshot(const ScriptCommand& command);
    Result CloseResults();
    Result Quit();
    Result ChangeFolder(const ScriptCommand& command);
    Result MakeFolder(const ScriptCommand& command);
};

bool CScriptSession::Parse(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error)
{
    static const char* const known[] = {"load", "save", "select", "set", "click", "answer", "file", "colour", "compute", "wait", "pause", "save-results", "screenshot", "close-results", "quit", "cd", "mkdir", "workers"};
    commands.clear();
    std::istringstream input(text);
    std::string line;
    int number = 0;
    while (std::getline(input, line)) {
        ++number;
        if (const auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        line = TrimWhitespace(line);
        if (line.empty())
            continue;
        ScriptCommand command;
        command.line = number;
        const auto blank = line.find_first_of(" \t");
        command.name = Lower(line.substr(0, blank));
        command.rest = blank == std::string::npos ? std::string() : TrimWhitespace(line.substr(blank));
        bool isKnown = false;
        for (const char* name : known)
            isKnown = isKnown || command.name == name;
        if (!isKnown) {
            error = "line " + std::to_string(number) + ": unknown command \"" + command.name + "\"";
            return false;
        }
        if (!SplitWords(command.rest, command.words)) {
            error = "line " + std::to_string(number) + ": a quote is not closed";
            return false;
        }
        commands.push_back(std::move(command));
    }
    return true;
}

CScriptSession::CScriptSession(std::vector<ScriptCommand> commands) : m_impl(std::make_unique<Impl>())
{
    m_impl->commands = std::move(commands);
    m_impl->onFailure = [impl = m_impl.get()](const std::string&) {
        // The program ends here: files it handed out go with it.
        CTemporaryFiles::Instance().DeleteAll();
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(impl->failureStatus);
    };
    // The session answers every dialog from now on.
    m_impl->previousDialogs = SetSessionCommonDialogs(&m_impl->dialogs);
    m_impl->dialogsHeld = true;
}

CScriptSession::~CScriptSession()
{
    m_impl->ReleaseDialogs();
    delete m_impl->timerOwner.data();
}

void CScriptSession::Impl::ReleaseDialogs()
{
    if (!dialogsHeld)
        return;
    dialogsHeld = false;
    SetSessionCommonDialogs(previousDialogs);
}

void CScriptSession::SetKeepDialogsAfterEnd(bool keep)
{
    m_impl->keepDialogs = keep;
}

void CScriptSession::SetScriptFolder(const std::string& folder)
{
    m_impl->scriptFolder = folder;
}

void CScriptSession::SetFailureHandler(std::function<void(const std::string&)> handler)
{
    m_impl->onFailure = std::move(handler);
}

int CScriptSession::GetFailureStatus() const
{
    return m_impl->failureStatus;
}

bool CScriptSession::IsFinished() const
{
    return m_impl->finished;
}

void CScriptSession::Start()
{
    if (m_impl->started)
        return;
    m_impl->started = true;
    m_impl->timerOwner = new QObject;
    m_impl->deadline = Clock::now() + std::chrono::seconds(60);
    m_impl->Schedule(0);
}

// The next command is taken once the events its predecessor queued have been
// handled (a zero timer fires after them); a command that waits (a run, a
// window to appear) is looked at again every few milliseconds.
constexpr int kNextCommandMs = 0;
constexpr int kLookAgainMs = 5;
// How long a command (or one page of "save-results") may take before the
// session gives up on it ("wait" and "pause" set their own time).
constexpr auto kCommandTime = std::chrono::seconds(30);
// A command about to end (the worker threads found quiet once) looks again
// sooner: it ends after a few quiet looks in a row.
constexpr int kSettlingLookMs = 1;

void CScriptSession::Impl::Schedule(int ms)
{
    if (!timerOwner)
        return;
    QTimer::singleShot(ms, timerOwner.data(), [this] { Step(); });
}

void CScriptSession::Impl::Fail(const ScriptCommand& command, const std::string& message)
{
    finished = true;
    failure = "line " + std::to_string(command.line) + " (" + command.name + (command.rest.empty() ? "" : " " + command.rest) + "): " + message;
    std::fprintf(stderr, "zentrafel script: %s\n", failure.c_str());
    if (onFailure)
        onFailure(failure);
}

void CScriptSession::Impl::Step()
{
    if (finished)
        return;
    // Before the first command the main window must be there; a window that
    // stands in its way (the splash) is clicked away.
    if (!mainSeen) {
        QWidget* main = MainWindowWidget();
        if (main && main->isVisible()) {
            mainSeen = true;
        } else {
            if (Clock::now() > deadline) {
                ScriptCommand start;
                start.name = "start";
                Fail(start, "the main window did not appear");
                return;
            }
            if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != main) {
                const QPointF at(modal->width() / 2.0, modal->height() / 2.0);
                QMouseEvent press(QEvent::MouseButtonPress, at, modal->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                QCoreApplication::sendEvent(modal, &press);
            }
            Schedule(kLookAgainMs);
            return;
        }
    }
    if (pending) {
        const ScriptCommand& command = commands[next];
        const Result result = pending();
        if (result == Result::Pending || result == Result::Advanced || result == Result::Settling) {
            if (Clock::now() > deadline) {
                pending = nullptr;
                Fail(command, "the time ran out");
                return;
            }
            Schedule(result == Result::Advanced  ? kNextCommandMs
                    : result == Result::Settling ? kSettlingLookMs
                                                 : kLookAgainMs);
            return;
        }
        pending = nullptr;
        if (result == Result::Failed) {
            Fail(command, failure);
            return;
        }
        ++next;
        Schedule(kNextCommandMs);
        return;
    }
    if (next >= commands.size()) {
        finished = true;
        // The program stays open: its dialogs are the person's again.
        if (!keepDialogs)
            ReleaseDialogs();
        return;
    }
    const ScriptCommand& command = commands[next];
    failure.clear();
    deadline = Clock::now() + kCommandTime;
    const Result result = Perform(command);
    if (finished)
        return;
    if (result == Result::Failed) {
        Fail(command, failure);
        return;
    }
    if (result == Result::Pending) {
        Schedule(kLookAgainMs);
        return;
    }
    ++next;
    if (result != Result::Posted)
        Schedule(kNextCommandMs);
}

CScriptSession::Impl::Result CScriptSession::Impl::Perform(const ScriptCommand& command)
{
    const std::string& name = command.name;
    if (name == "load" || name == "save")
        return Load(command, name == "save");
    if (name == "select") {
        QWidget* page = nullptr;
        return SelectPage(Unquote(command.rest), page);
    }
    if (name == "set")
        return Set(command);
    if (name == "click")
        return Click(command);
    if (name == "answer") {
        static const std::pair<const char*, int> answers[] = {{"yes", IDYES}, {"no", IDNO}, {"ok", IDOK}, {"cancel", IDCANCEL}};
        for (const auto& [word, code] : answers)
            if (command.words.size() == 1 && Lower(command.words[0]) == word) {
                dialogs.QueueMessageAnswer(code);
                return Result::Done;
            }
        failure = "expected yes, no, ok or cancel";
        return Result::Failed;
    }
    if (name == "file") {
        if (command.rest.empty()) {
            failure = "no path given";
            return Result::Failed;
        }
        dialogs.QueueFileAnswer(true, Unquote(command.rest));
        return Result::Done;
    }
    if (name == "colour") {
        int rgb[3] = {0, 0, 0};
        bool ok = command.words.size() == 3;
        for (std::size_t i = 0; ok && i < 3; ++i) {
            char* end = nullptr;
            const long value = std::strtol(command.words[i].c_str(), &end, 10);
            ok = end && *end == '\0' && !command.words[i].empty() && value >= 0 && value <= 255;
            rgb[i] = static_cast<int>(value);
        }
        if (!ok) {
            failure = "expected three numbers 0 to 255";
            return Result::Failed;
        }
        dialogs.QueueColourAnswer(true, RGB(rgb[0], rgb[1], rgb[2]));
        return Result::Done;
    }
    if (name == "compute")
        return Compute();
    if (name == "wait")
        return Wait(command);
    if (name == "pause")
        return Pause(command);
    if (name == "save-results")
        return SaveResults(command);
    if (name == "screenshot")
        return Screenshot(command);
    if (name == "close-results")
        return CloseResults();
    if (name == "quit")
        return Quit();
    if (name == "cd")
        return ChangeFolder(command);
    if (name == "mkdir")
        return MakeFolder(command);
    if (name == "workers") {
        // The number of worker threads every run takes (the process's CPU
        // set and quota, or ZENTRAFEL_WORKERS), on standard output.
        std::printf("workers %d\n", GetProcessorCount());
        std::fflush(stdout);
        return Result::Done;
    }
    failure = "unknown command";
    return Result::Failed;
}

CScriptSession::Impl::Result CScriptSession::Impl::ChangeFolder(const ScriptCommand& command)
{
    if (command.rest.empty()) {
        failure = "no folder given";
        return Result::Failed;
    }
    std::filesystem::path folder = Unquote(command.rest);
    if (folder.is_relative() && !scriptFolder.empty())
        folder = std::filesystem::path(scriptFolder) / folder;
    std::error_code error;
    std::filesystem::current_path(folder, error);
    if (error) {
        failure = "cannot make " + folder.string() + " the working folder: " + error.message();
        return Result::Failed;
    }
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::MakeFolder(const ScriptCommand& command)
{
    if (command.words.empty()) {
        failure = "no folder given";
        return Result::Failed;
    }
    for (const std::string& word : command.words) {
        std::error_code error;
        std::filesystem::create_directories(word, error);
        if (error) {
            failure = "cannot make the folder " + word + ": " + error.message();
            return Result::Failed;
        }
    }
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::SelectPage(const std::string& title, QWidget*& page)
{
    page = FindPageWidget(MainWindowWidget(), title);
    if (!page) {
        failure = "no page titled \"" + title + "\"";
        return Result::Failed;
    }
    if (!SelectPageTabs(page)) {
        failure = "the tab of page \"" + title + "\" cannot be found";
        return Result::Failed;
    }
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::Load(const ScriptCommand& command, bool save)
{
    const std::string path = Unquote(command.rest);
    if (path.empty()) {
        failure = "no file given";
        return Result::Failed;
    }
    if (!save && !FileExists(path)) {
        failure = "no file " + path;
        return Result::Failed;
    }
    QWidget* page = nullptr;
    if (SelectPage("Options", page) != Result::Done)
        return Result::Failed;
    QAbstractButton* button = FindButtonByCaption(page, save ? "Save parameters" : "Load parameters");
    if (!button || !button->isEnabled()) {
        failure = "the Options page has no button to " + std::string(save ? "save" : "load") + " parameters";
        return Result::Failed;
    }
    const int fileDialogsBefore = dialogs.Count(save ? "save" : "open");
    const auto requestsBefore = dialogs.Requests().size();
    dialogs.QueueFileAnswer(true, path);
    button->click();
    QApplication::processEvents();
    if (dialogs.Count(save ? "save" : "open") == fileDialogsBefore) {
        failure = "the button asked for no file";
        return Result::Failed;
    }
    const auto requests = dialogs.Requests();
    for (std::size_t i = requestsBefore; i < requests.size(); ++i)
        if (requests[i].kind == "message" && requests[i].text.rfind("Failed to", 0) == 0) {
            failure = requests[i].text;
            return Result::Failed;
        }
    if (save && !FileExists(path)) {
        failure = "no file was written";
        return Result::Failed;
    }
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::Set(const ScriptCommand& command)
{
    // The title runs up to the first number; the value is what follows it.
    std::size_t idIndex = 1;
    while (idIndex < command.words.size() && !IsInteger(command.words[idIndex]))
        ++idIndex;
    if (idIndex >= command.words.size()) {
        failure = "expected: set PAGE-TITLE CONTROL-ID VALUE";
        return Result::Failed;
    }
    std::string title;
    for (std::size_t i = 0; i < idIndex; ++i)
        title += (i ? " " : "") + command.words[i];
    std::string value;
    for (std::size_t i = idIndex + 1; i < command.words.size(); ++i)
        value += (i > idIndex + 1 ? " " : "") + command.words[i];
    const int id = std::atoi(command.words[idIndex].c_str());
    CDialog* page = FindTarget(title);
    if (!page)
        return Result::Failed;
    QWidget* control = page ? page->GetDlgItem(id) : nullptr;
    if (!control) {
        failure = "page \"" + title + "\" has no control " + std::to_string(id);
        return Result::Failed;
    }
    if (!control->isEnabled()) {
        failure = "control " + std::to_string(id) + " is disabled";
        return Result::Failed;
    }
    auto number = [&](int& out) {
        if (!IsInteger(value)) {
            failure = "expected a number, not \"" + value + "\"";
            return false;
        }
        out = std::atoi(value.c_str());
        return true;
    };
    int n = 0;
    if (auto* radio = qobject_cast<QRadioButton*>(control)) {
        radio->click();
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        if (!number(n) || n < 0 || n > 1) {
            failure = "a check box takes 0 or 1";
            return Result::Failed;
        }
        if (check->isChecked() != (n == 1))
            check->click();
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setFocus();
        edit->setText(ToQt(value));
        emit edit->editingFinished();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(control)) {
        plain->setPlainText(ToQt(value));
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        if (combo->isEditable() && !IsInteger(value)) {
            combo->setEditText(ToQt(value));
        } else {
            if (!number(n))
                return Result::Failed;
            if (n < 0 || n >= combo->count()) {
                failure = "the combo box has no entry " + value;
                return Result::Failed;
            }
            combo->setCurrentIndex(n);
            emit combo->activated(n);
        }
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        if (!number(n))
            return Result::Failed;
        if (n < 0 || n >= list->count()) {
            failure = "the list has no entry " + value;
            return Result::Failed;
        }
        list->setCurrentRow(n);
    } else if (auto* slider = qobject_cast<QSlider*>(control)) {
        if (!number(n))
            return Result::Failed;
        slider->setValue(n);
    } else {
        failure = "control " + std::to_string(id) + " takes no value";
        return Result::Failed;
    }
    QApplication::processEvents();
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::Click(const ScriptCommand& command)
{
    if (command.words.size() < 2 || !IsInteger(command.words.back())) {
        failure = "expected: click PAGE-TITLE CONTROL-ID";
        return Result::Failed;
    }
    std::string title;
    for (std::size_t i = 0; i + 1 < command.words.size(); ++i)
        title += (i ? " " : "") + command.words[i];
    const int id = std::atoi(command.words.back().c_str());
    CDialog* page = FindTarget(title);
    if (!page)
        return Result::Failed;
    auto* button = page ? qobject_cast<QAbstractButton*>(page->GetDlgItem(id)) : nullptr;
    if (!button) {
        failure = "page \"" + title + "\" has no button " + std::to_string(id);
        return Result::Failed;
    }
    if (!button->isEnabled()) {
        failure = "button " + std::to_string(id) + " is disabled";
        return Result::Failed;
    }
    // Pressed from the event loop: a button that opens a modal dialog does
    // not return until the dialog closes, and the next commands (which act
    // on that dialog) run from the dialog's own loop meanwhile. The next
    // step is posted just before the press, so that it runs in the next
    // round of whatever loop runs then: the dialog's that the press opened,
    // or, when the press closed a dialog, the loop of the window under it
    // once the code that waited for the dialog has gone on (it may fill the
    // controls the next command sets).
    QTimer::singleShot(0, timerOwner.data(), [this, pressed = QPointer<QAbstractButton>(button)] {
        Schedule(kNextCommandMs);
        if (pressed)
            pressed->click();
    });
    return Result::Posted;
}

CDialog* CScriptSession::Impl::FindTarget(const std::string& title)
{
    if (!FindPageWidget(MainWindowWidget(), title)) {
        if (QWidget* window = FindDialogWindow(title))
            return DialogOf(window);
    }
    QWidget* pageWidget = nullptr;
    if (SelectPage(title, pageWidget) != Result::Done)
        return nullptr;
    return DialogOf(pageWidget);
}

CScriptSession::Impl::Result CScriptSession::Impl::Compute()
{
    CDialog* main = DialogOf(MainWindowWidget());
    auto* button = main ? qobject_cast<QAbstractButton*>(main->GetDlgItem(kComputeButton)) : nullptr;
    if (!button) {
        failure = "the main window has no Compute button";
        return Result::Failed;
    }
    if (!button->isEnabled()) {
        failure = "Compute is not enabled (a computation is running)";
        return Result::Failed;
    }
    button->click();
    QApplication::processEvents();
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::Wait(const ScriptCommand& command)
{
    if (command.words.size() != 1 || !IsInteger(command.words[0]) || std::atoi(command.words[0].c_str()) <= 0) {
        failure = "expected: wait SECONDS";
        return Result::Failed;
    }
    deadline = Clock::now() + std::chrono::seconds(std::atoi(command.words[0].c_str()));
    // Done when no worker thread has been busy for a few checks running,
    // the events queued meanwhile handled before each (a thread that hands
    // its work on to another through the window's thread is seen busy
    // again). While threads are busy it looks every few milliseconds; once
    // they are quiet, every millisecond.
    auto quiet = std::make_shared<int>(0);
    pending = [quiet]() {
        QApplication::processEvents();
        if (CThread::CountBusyThreads() == 0)
            ++*quiet;
        else
            *quiet = 0;
        return *quiet >= 4 ? Result::Done : *quiet > 0 ? Result::Settling : Result::Pending;
    };
    return Result::Pending;
}

CScriptSession::Impl::Result CScriptSession::Impl::Pause(const ScriptCommand& command)
{
    if (command.words.size() != 1 || !IsInteger(command.words[0]) || std::atoi(command.words[0].c_str()) <= 0) {
        failure = "expected: pause SECONDS";
        return Result::Failed;
    }
    // The time passes whatever the run does; events keep flowing meanwhile.
    const Clock::time_point until = Clock::now() + std::chrono::seconds(std::atoi(command.words[0].c_str()));
    deadline = until + std::chrono::seconds(60);
    pending = [until]() {
        QApplication::processEvents();
        return Clock::now() >= until ? Result::Done : Result::Pending;
    };
    return Result::Pending;
}

CScriptSession::Impl::Result CScriptSession::Impl::SaveResults(const ScriptCommand& command)
{
    const std::string folder = Unquote(command.rest);
    if (folder.empty() || !FolderExists(folder)) {
        failure = "no folder " + folder;
        return Result::Failed;
    }
    QWidget* results = FindTopLevelByTemplate(kResultsWindowTemplate);
    if (!results) {
        failure = "no results window";
        return Result::Failed;
    }
    CTabControlWidget* tab = results->findChild<CTabControlWidget*>();
    if (!tab) {
        failure = "the results window has no pages";
        return Result::Failed;
    }
    // One page after the other: its tab, then its own "Save to text file"
    // with the name typed into the dialog that opens. The page saves as it
    // does for the person: an old file is replaced only once the new one is
    // complete, and one the user may not write is kept. A page it cannot
    // save says why in its message box; the others are still saved, and
    // the command then fails with the first page's reason.
    struct State {
        int page = 0;
        int phase = 0; // 0 select and press save, 1 answer the dialog, 2 wait for the outcome
        std::string path;
        FileIdentity before; // the page's file before the save
        std::size_t requestsBefore = 0; // the dialogs asked for before the save
        int notSaved = 0;
        std::string firstReason;
    };
    auto state = std::make_shared<State>();
    QPointer<QWidget> window = results;
    QPointer<CTabControlWidget> tabs = tab;
    pending = [this, state, window, tabs, folder]() -> Result {
        if (!window || !tabs) {
            failure = "the results window closed";
            return Result::Failed;
        }
        if (state->page >= tabs->Count()) {
            if (state->notSaved == 0)
                return Result::Done;
            failure = state->firstReason;
            if (state->notSaved > 1)
                failure += " (" + std::to_string(state->notSaved) + " of " + std::to_string(tabs->Count())
                    + " pages were not saved)";
            failureStatus = kExitWriteFailed;
            return Result::Failed;
        }
        CDialog* resultsDialog = DialogOf(window);
        switch (state->phase) {
        case 0: {
            // Each page has the time a command has.
            deadline = Clock::now() + kCommandTime;
            tabs->TabBar()->setCurrentIndex(state->page);
            QApplication::processEvents();
            state->path = folder + "/" + tabs->Caption(state->page) + ".txt";
            auto* save = resultsDialog ? qobject_cast<QAbstractButton*>(resultsDialog->GetDlgItem(4)) : nullptr;
            if (!save || !save->isEnabled()) {
                failure = "the results window cannot save the page";
                return Result::Failed;
            }
            state->phase = 1;
            save->click();
            return Result::Advanced;
        }
        case 1: {
            QWidget* modal = QApplication::activeModalWidget();
            CDialog* ask = DialogOf(modal);
            if (!ask || modal == window)
                return Result::Pending;
            auto* name = qobject_cast<QLineEdit*>(ask->GetDlgItem(1141));
            auto* ok = qobject_cast<QAbstractButton*>(ask->GetDlgItem(IDOK));
            if (!name || !ok) {
                failure = "the page's save dialog has no file name";
                return Result::Failed;
            }
            name->setText(ToQt(state->path));
            state->before = IdentityOf(state->path);
            state->requestsBefore = dialogs.Requests().size();
            state->phase = 2;
            ok->click();
            return Result::Advanced;
        }
        default: {
            // Saved once a new file stands at the name; refused once the
            // page said why it could not write it (its message names the
            // file).
            std::string refusal;
            const auto requests = dialogs.Requests();
            for (std::size_t i = state->requestsBefore; i < requests.size() && refusal.empty(); ++i)
                if (requests[i].kind == "message" && requests[i].text.find(state->path) != std::string::npos)
                    refusal = requests[i].text;
            if (refusal.empty()) {
                const FileIdentity now = IdentityOf(state->path);
                if (!now.exists || now == state->before)
                    return Result::Pending;
            } else if (state->notSaved++ == 0) {
                state->firstReason = "the page \"" + tabs->Caption(state->page) + "\" was not saved: " + refusal;
            }
            ++state->page;
            state->phase = 0;
            return Result::Advanced;
        }
        }
    };
    return Result::Pending;
}

CScriptSession::Impl::Result CScriptSession::Impl::Screenshot(const ScriptCommand& command)
{
    bool results = false;
    std::string path = Unquote(command.rest);
    QWidget* dialog = nullptr;
    if (command.words.size() >= 2 && command.words[0] == "results") {
        results = true;
        path = TrimWhitespace(command.rest.substr(command.rest.find("results") + 7));
        path = Unquote(path);
    } else if (command.words.size() >= 3 && command.words[0] == "dialog") {
        std::string title;
        for (std::size_t i = 1; i + 1 < command.words.size(); ++i)
            title += (i > 1 ? " " : "") + command.words[i];
        dialog = FindDialogWindow(title);
        if (!dialog) {
            failure = "no dialog window titled \"" + title + "\"";
            return Result::Failed;
        }
        path = command.words.back();
    }
    if (path.empty()) {
        failure = "no file given";
        return Result::Failed;
    }
    QWidget* window = dialog ? dialog : results ? FindTopLevelByTemplate(kResultsWindowTemplate) : MainWindowWidget();
    if (!window) {
        failure = results ? "no results window" : "no main window";
        return Result::Failed;
    }
    QApplication::processEvents();
    if (!window->grab().toImage().save(ToQt(path), "PNG")) {
        failure = "cannot write " + path;
        return Result::Failed;
    }
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::CloseResults()
{
    QWidget* results = FindTopLevelByTemplate(kResultsWindowTemplate);
    if (!results) {
        failure = "no results window";
        return Result::Failed;
    }
    results->close();
    QApplication::processEvents();
    return Result::Done;
}

CScriptSession::Impl::Result CScriptSession::Impl::Quit()
{
    QWidget* main = MainWindowWidget();
    if (!main) {
        failure = "no main window";
        return Result::Failed;
    }
    dialogs.QueueMessageAnswer(IDYES);
    finished = true;
    QPointer<QWidget> target = main;
    QTimer::singleShot(0, [target] {
        if (target)
            target->close();
    });
    return Result::Done;
}

// ---------------------------------------------------------------------------

namespace {
std::unique_ptr<CScriptSession>& EnvironmentScript()
{
    static std::unique_ptr<CScriptSession> session;
    return session;
}
} // namespace

bool RunScriptOffscreenWithoutDisplay()
{
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    if (!isSet(kScriptVariable) || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM"))
        return false;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr,
        "zentrafel script: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset): "
        "the session runs offscreen\n");
    return true;
}

bool StartScriptFromEnvironment()
{
    const char* path = std::getenv(kScriptVariable);
    if (!path || !*path)
        return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "zentrafel script: cannot read %s\n", path);
        std::exit(2);
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<ScriptCommand> commands;
    std::string error;
    if (!CScriptSession::Parse(text.str(), commands, error)) {
        std::fprintf(stderr, "zentrafel script: %s: %s\n", path, error.c_str());
        std::exit(2);
    }
    EnvironmentScript() = std::make_unique<CScriptSession>(std::move(commands));
    std::error_code pathError;
    const std::filesystem::path script = std::filesystem::absolute(path, pathError);
    if (!pathError)
        EnvironmentScript()->SetScriptFolder(script.parent_path().string());
    EnvironmentScript()->SetKeepDialogsAfterEnd(QGuiApplication::platformName() == QLatin1String("offscreen"));
    EnvironmentScript()->Start();
    return true;
}

CScriptSession* GetEnvironmentScript()
{
    return EnvironmentScript().get();
}

void EndEnvironmentScript()
{
    EnvironmentScript().reset();
}
