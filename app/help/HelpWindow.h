#pragma once
// The help window: the manual's pages (Markdown, docs/manual, installed beside
// the program) in a text browser, with the contents as a tree, back and
// forward, a search over every page, and links between pages. One window
// serves the program; Help and F1 open it at the page of what is in front.
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "app/help/ManualPages.h"

class QLineEdit;
class QListWidget;
class QTextBrowser;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QUrl;

class CHelpWindow : public QWidget {
public:
    // The manual in the folder (its index.md and the pages below it).
    // Throws std::runtime_error when the folder cannot be read.
    explicit CHelpWindow(const QString& folder, QWidget* parent = nullptr);

    // Shows the page (a path relative to the manual's folder, "tabs/x.md"),
    // at the heading of the anchor when one is given; false when the
    // manual has no such page.
    bool Open(const std::string& page, const std::string& anchor = std::string());
    // The page shown (relative path) and its title.
    std::string CurrentPage() const;
    std::string CurrentTitle() const;
    // The pages whose text holds every word (case ignored), the most
    // mentions first; the results list shows them.
    void Search(const QString& words);

    const std::vector<CManualPage>& Pages() const { return m_pages; }
    QTextBrowser* Browser() const { return m_browser; }
    QTreeWidget* Contents() const { return m_contents; }
    QLineEdit* SearchBox() const { return m_search; }
    QListWidget* SearchResults() const { return m_results; }
    QToolButton* BackButton() const { return m_back; }
    QToolButton* ForwardButton() const { return m_forward; }
    QToolButton* HomeButton() const { return m_home; }

private:
    void OnSourceChanged(const QUrl& url);
    void OnAnchorClicked(const QUrl& url);
    // Names each heading of the document shown with its anchor, so that
    // links to "page.md#heading" land on it.
    void NameHeadings();
    void SelectInContents(const std::string& page);

    QString m_folder;
    std::vector<CManualPage> m_pages;
    std::vector<QString> m_texts; // each page's text, lower case, for the search
    QTextBrowser* m_browser = nullptr;
    QTreeWidget* m_contents = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_results = nullptr;
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
    QToolButton* m_home = nullptr;
    QString m_searchWords;
};

// The manual's folder beside the program: "<program's folder>/manual" (the
// build), else "<program's folder>/../share/zentrafel/manual" (installed);
// empty when neither holds index.md. ZENTRAFEL_MANUAL names another folder.
QString ManualFolder();

// The program's help window, made on first use and shown at the page (and
// anchor; the contents when the manual has no such page); nullptr with the
// reason when the manual cannot be read.
CHelpWindow* ShowHelp(const std::string& page, const std::string& anchor, std::string& why);
// The same at the page of what is in front (ManualPageFor).
CHelpWindow* ShowHelpFor(
    const std::vector<std::string>& settingsCaptions, const std::string& reportTab, std::string& why);
// The help window if it was made (tests), else nullptr.
CHelpWindow* ExistingHelpWindow();

// What is in front, from the innermost: a settings page's caption and the
// captions of the groups that hold it (its tab's last), or a results tab.
// The page of the manual for it, with its anchor: a results tab's routine
// page; a settings page's section on its tab page; a tab's page; else the
// contents.
std::string ManualPageFor(const std::vector<CManualPage>& pages, const std::vector<std::string>& settingsCaptions,
    const std::string& reportTab, std::string& anchor);
