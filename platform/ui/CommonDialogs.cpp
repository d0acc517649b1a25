/*
 * Sends dialog requests to the implementation in force: the session's if set, else the installed
 * one, else a scripted default built on first use. The two settable slots are atomic pointers that
 * own nothing, so whoever installs an object must keep it alive until it is taken out. Message
 * boxes go to the user-interface thread first, while ChooseFileToOpen calls straight through on
 * its caller's thread. The scripted dialogs record a request and then take the next answer from a
 * queue, both under one mutex, so an answer must be queued before its dialog is asked for.
 */
#include "platform/ui/CommonDialogs.h"
#include "platform/StringTrim.h"

#include <atomic>

namespace {
// Guards the string behind Title(), which hands out a bare reference: hold this lock for as long
// as the reference is used.
std::mutex g_titleMutex;
std::string& Title()
{
    static std::string title = "Zentrafel";
    return title;
}

ScriptedDialogs& DefaultDialogs()
{
    static ScriptedDialogs dialogs;
    return dialogs;
}
std::atomic<CommonDialogs*> g_dialogs{nullptr};

int DefaultAnswer(unsigned type)
{
    // The low four bits hold the button set, the icon flags lie above them. With the Windows
    // values, MB_YESNO | MB_ICONWARNING is 0x34, and the mask leaves 4, which is MB_YESNO.
    switch (type & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
    }
}

} // namespace

std::string GetApplicationTitle()
{
    // The caller's copy is made before the guard is released, so a change on another thread cannot
    // cut into it.
    std::lock_guard<std::mutex> guard(g_titleMutex);
    return Title();
}

void SetApplicationTitle(const std::string& title)
{
    std::lock_guard<std::mutex> guard(g_titleMutex);
    Title() = title;
}

namespace {
// A slot of its own, so ScopedCommonDialogs, which swaps only g_dialogs, cannot displace a
// session's dialogs.
std::atomic<CommonDialogs*> g_sessionDialogs{nullptr};
}

CommonDialogs& GetCommonDialogs()
{
    // Each pointer is loaded once and used from the local copy; a second load after the test could
    // give null if another thread swapped it in between.
    if (CommonDialogs* session = g_sessionDialogs.load())
        return *session;
    CommonDialogs* dialogs = g_dialogs.load();
    return dialogs ? *dialogs : DefaultDialogs();
}

std::string ChooseFileToOpen(WindowHandle owner, const std::string& filter, const std::string& initial)
{
    FileDialogRequest request;
    request.filter = filter;
    request.hideReadOnly = true;
    request.initialName = initial;
    std::string path;
    if (!GetCommonDialogs().OpenFile(owner, request, path))
        return std::string();
    return path;
}

CommonDialogs* SetSessionCommonDialogs(CommonDialogs* dialogs)
{
    // The swap is one atomic step and returns exactly the pointer it replaced, so the caller can
    // put that one back later.
    return g_sessionDialogs.exchange(dialogs);
}

CommonDialogs* SetCommonDialogs(CommonDialogs* dialogs)
{
    return g_dialogs.exchange(dialogs);
}

int ShowMessageBox(WindowHandle owner, const std::string& text, const std::string& caption, unsigned type)
{
    LRESULT answer = 0;
    // The dialogs are looked up inside the call, so the ones in force when the box is shown answer
    // it. Capturing by reference relies on this thread waiting for the answer. A call that could
    // not be made counts as Cancel.
    if (!CallOnUiThread([&]() -> LRESULT { return GetCommonDialogs().MessageBox(owner, text, caption, type); }, &answer))
        return IDCANCEL;
    return static_cast<int>(answer);
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    return ShowMessageBox(WindowHandle{}, text, GetApplicationTitle(), type);
}

std::vector<std::string> ConvertFileFilter(const std::string& filter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // The "<=" lets a filter that ends in a bar yield one last empty piece. "Text Files
    // (*.txt)|*.txt||" gives four pieces, the last two empty, and that empty pair ends the loop
    // below.
    while (start <= filter.size()) {
        std::size_t bar = filter.find('|', start);
        std::string piece = filter.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        pieces.push_back(piece);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    std::vector<std::string> out;
    // Pieces are taken as description and patterns; a last piece without a partner is ignored, so
    // an empty filter gives an empty list.
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        std::string description = TrimSpaces(pieces[i]);
        std::string patterns = TrimSpaces(pieces[i + 1]);
        if (description.empty() && patterns.empty())
            break;
        // Must come before the comparison below, which looks for the patterns in Qt's form. "Data
        // (*.txt;*.csv)" with "*.txt;*.csv" does not contain "(*.txt *.csv)", so its parentheses
        // are replaced and "Data (*.txt *.csv)" results.
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        if (patterns.empty())
            patterns = "*";
        if (description.find("(" + patterns + ")") != std::string::npos)
            out.push_back(description);
        else if (description.find('(') != std::string::npos && description.back() == ')')
            // The description names its patterns otherwise: Qt reads the
            // patterns from the parentheses, so give it the real ones.
            out.push_back(TrimSpaces(description.substr(0, description.rfind('('))) + " (" + patterns + ")");
        else
            out.push_back((description.empty() ? patterns : description) + " (" + patterns + ")");
    }
    return out;
}

std::string ApplyDefaultExtension(const std::string& path, const std::string& extension)
{
    if (extension.empty() || path.empty())
        return path;
    std::size_t slash = path.find_last_of("/\\");
    std::size_t dot = path.rfind('.');
    // Only a dot after the last slash counts. In "C:/v1.2/data" the dot is at 5 and the slash at
    // 7, so the extension is still added; "notes." is left as it is.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path;
    return path + (extension.front() == '.' ? extension : "." + extension);
}

// ---------------------------------------------------------------------------

int ScriptedDialogs::MessageBox(WindowHandle, const std::string& text, const std::string& caption, unsigned type)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "message";
    request.text = text;
    request.caption = caption;
    request.type = type;
    m_requests.push_back(request);
    // Stands only when the queue is empty. A queued answer is returned as given, without a check
    // against the buttons in type.
    int answer = DefaultAnswer(type);
    if (!m_messageAnswers.empty()) {
        answer = m_messageAnswers.front();
        m_messageAnswers.pop_front();
    }
    return answer;
}

// Takes no lock: callers already hold m_mutex, which cannot be locked twice by one thread. False
// means an empty queue or a queued cancel, and the cancel is used up. Open, save and folder
// dialogs share this queue, so answers go out in the order the dialogs appear.
bool ScriptedDialogs::NextFile(Answer& answer)
{
    if (m_fileAnswers.empty())
        return false;
    answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer.ok;
}

bool ScriptedDialogs::OpenFile(WindowHandle, const FileDialogRequest& file, std::string& path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "open";
    request.text = file.title;
    // The copy includes the chosenFilter pointer, whose target may be gone by the time the request
    // is read back; do not follow it there.
    request.file = file;
    m_requests.push_back(request);
    Answer answer;
    if (!NextFile(answer))
        return false;
    path = answer.text;
    // Written only after an OK; a cancelled dialog leaves both path and chosenFilter as the caller
    // had them.
    if (file.chosenFilter)
        *file.chosenFilter = answer.filter;
    return true;
}

bool ScriptedDialogs::SaveFile(WindowHandle, const FileDialogRequest& file, std::string& path)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "save";
    request.text = file.title;
    request.file = file;
    m_requests.push_back(request);
    Answer answer;
    if (!NextFile(answer))
        return false;
    // Unlike OpenFile, the queued name gets the default extension: "out" with "txt" is returned as
    // "out.txt".
    path = ApplyDefaultExtension(answer.text, file.defaultExtension);
    if (file.chosenFilter)
        *file.chosenFilter = answer.filter;
    return true;
}

bool ScriptedDialogs::BrowseFolder(WindowHandle, const std::string& title, std::string& folder)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "folder";
    request.text = title;
    m_requests.push_back(request);
    Answer answer;
    if (!NextFile(answer))
        return false;
    folder = answer.text;
    return true;
}

bool ScriptedDialogs::ChooseColor(WindowHandle, COLORREF& colour, bool fullOpen)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "colour";
    // A colour request has no message type, so this field carries fullOpen instead.
    request.type = fullOpen ? 1u : 0u;
    m_requests.push_back(request);
    if (m_colourAnswers.empty())
        return false;
    Answer answer = m_colourAnswers.front();
    m_colourAnswers.pop_front();
    if (answer.ok)
        colour = answer.colour;
    return answer.ok;
}

bool ScriptedDialogs::PrintText(WindowHandle, const std::string& title, const std::vector<std::string>& lines, std::string& error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "printtext";
    request.text = title;
    request.lines = lines;
    m_requests.push_back(request);
    bool ok = false;
    // Text and image printing draw on the same queue. An empty queue and a queued false give the
    // same "No printer".
    if (!m_printAnswers.empty()) {
        ok = m_printAnswers.front();
        m_printAnswers.pop_front();
    }
    error = ok ? std::string() : "No printer";
    return ok;
}

bool ScriptedDialogs::PrintImage(WindowHandle, const std::string& title, const ImageData& image, std::string& error)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    Request request;
    request.kind = "printimage";
    request.text = title;
    // Only the size is recorded, not the pixels.
    request.imageWidth = image.width;
    request.imageHeight = image.height;
    m_requests.push_back(request);
    bool ok = false;
    if (!m_printAnswers.empty()) {
        ok = m_printAnswers.front();
        m_printAnswers.pop_front();
    }
    error = ok ? std::string() : "No printer";
    return ok;
}

void ScriptedDialogs::QueueMessageAnswer(int answer)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_messageAnswers.push_back(answer);
}

void ScriptedDialogs::QueueFileAnswer(bool ok, const std::string& path)
{
    // Must not lock here: the overload it calls takes m_mutex itself.
    QueueFileAnswer(ok, path, 0);
}

void ScriptedDialogs::QueueFileAnswer(bool ok, const std::string& path, int filter)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    // Filled by position (ok, text, colour, filter), so the order of Answer's fields matters; the
    // 0 is the unused colour.
    m_fileAnswers.push_back({ok, path, 0, filter});
}

void ScriptedDialogs::QueueColourAnswer(bool ok, COLORREF colour)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_colourAnswers.push_back({ok, std::string(), colour});
}

void ScriptedDialogs::QueuePrintAnswer(bool ok)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_printAnswers.push_back(ok);
}

std::vector<ScriptedDialogs::Request> ScriptedDialogs::Requests() const
{
    // Returns a copy, so the caller can go through it without the lock while further dialogs are
    // recorded.
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_requests;
}

int ScriptedDialogs::Count(const std::string& kind) const
{
    std::lock_guard<std::mutex> guard(m_mutex);
    int n = 0;
    for (const Request& request : m_requests)
        if (request.kind == kind)
            ++n;
    return n;
}

void ScriptedDialogs::Clear()
{
    // Drops unused answers along with the record, so later dialogs get their defaults until new
    // answers are queued.
    std::lock_guard<std::mutex> guard(m_mutex);
    m_requests.clear();
    m_messageAnswers.clear();
    m_fileAnswers.clear();
    m_colourAnswers.clear();
    m_printAnswers.clear();
}
