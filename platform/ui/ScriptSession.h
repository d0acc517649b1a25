#pragma once
// Scripted sessions: the user's actions taken from a file, one command a
// line ('#' starts a comment), each performed on the user-interface thread as
// a user would perform it, in order. The program's own code knows nothing of
// it: the session finds windows, pages and controls the way a user sees them
// (the application's main window, pages by their titles, controls by their
// ids) and answers message boxes and file dialogs from its own queues.
//
// Commands:
//   load FILE                  load a parameter file with the Options page's button
//   save FILE                  save one the same way
//   select PAGE-TITLE          bring the page forward (its tabs are clicked)
//   set PAGE-TITLE ID VALUE    check box 0/1, edit text, combo or list index, radio
//   click PAGE-TITLE ID        press a button
//                              (set and click also act on a dialog window the
//                              program opened, named by its title; a button
//                              that opens a modal dialog lets the next
//                              commands act on it: "click TITLE 1" is its OK)
//   answer yes|no|ok|cancel    answers the next message box
//   file PATH                  answers the next file dialog
//   colour R G B               answers the next colour dialog (0..255 each)
//   compute                    presses Compute
//   wait SECONDS               until every worker thread has done its work
//   save-results DIR           every result page's text as DIR/<tab caption>.txt
//                              (as the page's own "Save to text file" does: a
//                              page it cannot save says why, the others are
//                              still saved, and the command then fails with
//                              the first page's reason and exit status 3)
//   screenshot [results] FILE  an image of the main (or results) window
//   screenshot dialog TITLE FILE  an image of the program's dialog window
//   close-results              closes the results window
//   quit                       closes the main window, answering its question with yes
//   cd FOLDER                  makes FOLDER the working folder (a relative one is
//                              taken from the script's own folder, so "cd .." at
//                              the top of a script makes it run from any folder)
//   mkdir FOLDER...            makes the folders (and those above them) if missing
// A command that cannot be performed (or an unknown one) prints a message
// naming the line to standard error and ends the program with exit status 2
// (3 for "save-results" that could not save a page).
// Without "quit" the program is left to the user when the script ends: from
// then on message boxes and file dialogs are shown to the user again (on the
// offscreen platform, where nobody could see them, the session goes on
// answering them).
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

// The environment variable that names the script.
constexpr const char* kScriptVariable = "ZENTRAFEL_SCRIPT";
// The template of the results window, which "screenshot results",
// "save-results" and "close-results" look for.
constexpr unsigned kResultsWindowTemplate = 141;
// The main window's Compute button.
constexpr int kComputeButton = 3;

struct ScriptCommand {
    int line = 0;
    std::string name;
    std::vector<std::string> words; // after the name, unquoted
    std::string rest; // the text after the name, as written (trimmed)
};

class CScriptSession {
public:
    // Parses the script's text; false (and the reason, naming the line) when
    // a line is no command.
    static bool Parse(const std::string& text, std::vector<ScriptCommand>& commands, std::string& error);

    explicit CScriptSession(std::vector<ScriptCommand> commands);
    ~CScriptSession();
    CScriptSession(const CScriptSession&) = delete;
    CScriptSession& operator=(const CScriptSession&) = delete;

    // Starts performing the commands once the event loop runs (the first
    // waits for the main window).
    void Start();
    bool IsFinished() const;
    // What ends the program on a failure (tests replace it); the default
    // prints nothing more and exits with GetFailureStatus().
    void SetFailureHandler(std::function<void(const std::string& message)> handler);
    // The exit status of the failure: 2, or 3 when "save-results" could not
    // save a page (an output not written).
    int GetFailureStatus() const;
    // The folder of the script's file, from which "cd" takes a relative folder.
    void SetScriptFolder(const std::string& folder);
    // Keeps answering dialogs once the script has ended (where nobody could
    // see them: the offscreen platform, a program driven by other programs).
    void SetKeepDialogsAfterEnd(bool keep);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

// With a script to run and no display to show it on (none of DISPLAY,
// WAYLAND_DISPLAY and QT_QPA_PLATFORM set) the session runs offscreen:
// QT_QPA_PLATFORM is set to "offscreen" before the user interface starts and
// a line on standard error says so. True when it did.
bool RunScriptOffscreenWithoutDisplay();

// Reads the script named by ZENTRAFEL_SCRIPT and starts it (the user
// interface does so when it starts). False when there is none; a script that
// cannot be read or parsed ends the program.
bool StartScriptFromEnvironment();
// The session started from the environment (none when there is none).
CScriptSession* GetEnvironmentScript();
void EndEnvironmentScript();

// Helpers the session uses, exposed for tests.
// The settings page (a property page in the window) with the title: exact
// match first, then ignoring case and surrounding blanks.
QWidget* FindPageWidget(QWidget* window, const std::string& title);
// Selects the page's tab and those of every tab control around it, as a
// user's clicks would; false when a tab cannot be found.
bool SelectPageTabs(QWidget* page);
