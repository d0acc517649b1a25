/*
 * Shows the program's manual, a folder of Markdown pages, in one window with a contents tree, a
 * word search and a browser with history. ShowHelp and ShowHelpFor find the folder, reuse or build
 * the window and open a page, with index.md in place of an unknown one. Whichever way a page is
 * reached (contents, search, link, back or forward), the browser's sourceChanged signal leads to
 * OnSourceChanged, which names the headings, scrolls, and brings caption and contents tree into
 * line. Pages go by their path relative to the manual folder, and their search texts are read
 * once, when the window is built.
 */
#include "app/help/HelpWindow.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QSplitter>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// A file that cannot be opened gives an empty string, the same as an empty page, so a page that is
// listed but unreadable just never turns up in a search.
QString ReadPage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// The page's words as a reader sees them: without the markers.
QString SearchText(const QString& markdown)
{
    // The lazy ".*?" ends at the first "-->", so the words between two markers stay: "a <!--x--> b
    // <!--y--> c" keeps "b". The dot has to match line breaks too, or a marker over several lines
    // would remain.
    static const QRegularExpression markers(
        QStringLiteral("<!--.*?-->"), QRegularExpression::DotMatchesEverythingOption);
    QString text = markdown;
    text.remove(markers);
    return text.toLower();
}

constexpr int kPageRole = Qt::UserRole;
constexpr int kAnchorRole = Qt::UserRole + 1;

} // namespace

CHelpWindow::CHelpWindow(const QString& folder, QWidget* parent) : QWidget(parent, Qt::Window), m_folder(folder)
{
    m_pages = ReadManual(folder.toStdString());
    // m_texts runs parallel to m_pages: Search uses one index for both, so every page needs its
    // entry here, even an empty one.
    for (const CManualPage& page : m_pages)
        m_texts.push_back(SearchText(ReadPage(m_folder + "/" + QString::fromStdString(page.path))));
    setObjectName(QStringLiteral("helpWindow"));
    setWindowTitle(QStringLiteral("Zentrafel help"));

    m_back = new QToolButton(this);
    m_back->setText(QStringLiteral("< Back"));
    m_back->setObjectName(QStringLiteral("helpBack"));
    m_back->setToolTip(QStringLiteral("Back (Alt+Left)"));
    m_forward = new QToolButton(this);
    m_forward->setText(QStringLiteral("Forward >"));
    m_forward->setObjectName(QStringLiteral("helpForward"));
    m_forward->setToolTip(QStringLiteral("Forward (Alt+Right)"));
    m_home = new QToolButton(this);
    m_home->setText(QStringLiteral("Contents"));
    m_home->setObjectName(QStringLiteral("helpHome"));
    m_back->setEnabled(false);
    m_forward->setEnabled(false);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("helpSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search the manual (Enter)"));
    m_search->setClearButtonEnabled(true);
    m_results = new QListWidget(this);
    m_results->setObjectName(QStringLiteral("helpResults"));
    m_results->hide();
    m_contents = new QTreeWidget(this);
    m_contents->setObjectName(QStringLiteral("helpContents"));
    m_contents->setHeaderHidden(true);
    m_contents->setColumnCount(1);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("helpBrowser"));
    // With its own link handling off, the browser only reports a click through anchorClicked, and
    // OnAnchorClicked decides whether the target opens here or outside.
    m_browser->setOpenLinks(false);
    m_browser->setSearchPaths({m_folder});

    // The contents: index.md's nested list of links.
    const std::string index = ReadPage(m_folder + "/index.md").toStdString();
    // The path from a top-level item down to the last one added. Cutting it to an entry's depth
    // leaves that entry's ancestors: for depths 0, 1, 1, 0 the second and third items both go
    // under the first, and the fourth starts a new top-level item. Depth may grow by only one from
    // an entry to the next, as a skipped level would leave a null parent.
    std::vector<QTreeWidgetItem*> parents;
    for (const CManualContentsEntry& entry : ManualContents(index)) {
        // "guide/a.md#setup" splits into the page "guide/a.md" and the anchor "setup". Without a
        // "#", find returns npos and substr keeps the whole target.
        const std::string target = entry.target.substr(0, entry.target.find('#'));
        const size_t hash = entry.target.find('#');
        auto* item = new QTreeWidgetItem({QString::fromStdString(entry.title)});
        item->setData(0, kPageRole,
            QString::fromStdString(target.empty() ? std::string() : ResolveManualPath("index.md", target)));
        item->setData(0, kAnchorRole,
            QString::fromStdString(hash == std::string::npos ? std::string() : entry.target.substr(hash + 1)));
        parents.resize(static_cast<size_t>(entry.depth));
        if (parents.empty())
            m_contents->addTopLevelItem(item);
        else
            parents.back()->addChild(item);
        parents.push_back(item);
    }
    m_contents->expandToDepth(0);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_search);
    leftLayout->addWidget(m_results, 1);
    leftLayout->addWidget(m_contents, 3);
    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_back);
    bar->addWidget(m_forward);
    bar->addWidget(m_home);
    bar->addStretch(1);
    rightLayout->addLayout(bar);
    rightLayout->addWidget(m_browser, 1);
    auto* splitter = new QSplitter(this);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(splitter);
    resize(1100, 760);
    // The two widths add up to the 1100 set by resize; they are the starting split, while the
    // stretch factors apply when the window is resized later.
    splitter->setSizes({280, 820});

    connect(m_back, &QToolButton::clicked, m_browser, &QTextBrowser::backward);
    connect(m_forward, &QToolButton::clicked, m_browser, &QTextBrowser::forward);
    connect(m_home, &QToolButton::clicked, this, [this] { Open("index.md"); });
    connect(m_browser, &QTextBrowser::backwardAvailable, m_back, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::forwardAvailable, m_forward, &QToolButton::setEnabled);
    connect(m_browser, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) { OnSourceChanged(url); });
    connect(m_browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchorClicked(url); });
    // A group's title (no page) opens and closes its group.
    auto openItem = [this](QTreeWidgetItem* item) {
        const std::string page = item->data(0, kPageRole).toString().toStdString();
        if (page.empty())
            item->setExpanded(!item->isExpanded());
        else
            Open(page, item->data(0, kAnchorRole).toString().toStdString());
    };
    connect(m_contents, &QTreeWidget::itemActivated, this, openItem);
    connect(m_contents, &QTreeWidget::itemClicked, this, openItem);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { Search(m_search->text()); });
    // Typing does not search by itself, but emptying the field, also by its clear button, puts the
    // result list away at once.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.trimmed().isEmpty())
            Search(QString());
    });
    auto openResult = [this](QListWidgetItem* item) {
        // The "No page holds" line carries no page, so choosing it does nothing.
        if (!item || item->data(kPageRole).toString().isEmpty())
            return;
        Open(item->data(kPageRole).toString().toStdString());
        // The first mention of the first word, highlighted.
        const QStringList words = m_searchWords.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // find ignores case unless told otherwise, which is what lets the lowercased search word
        // match the page's own spelling.
        if (!words.isEmpty())
            m_browser->find(words.front());
    };
    connect(m_results, &QListWidget::itemActivated, this, openResult);
    connect(m_results, &QListWidget::itemClicked, this, openResult);
}

// Takes a path exactly as m_pages lists it, relative to the manual folder. For any other path it
// returns false and leaves the browser where it was; an anchor the page lacks is not reported.
bool CHelpWindow::Open(const std::string& page, const std::string& anchor)
{
    if (std::none_of(m_pages.begin(), m_pages.end(), [&page](const CManualPage& p) { return p.path == page; }))
        return false;
    QUrl url = QUrl::fromLocalFile(m_folder + "/" + QString::fromStdString(page));
    if (!anchor.empty())
        url.setFragment(QString::fromStdString(anchor));
    // setSource emits sourceChanged before it returns, so OnSourceChanged has named the headings
    // by the time the anchor is looked up below.
    m_browser->setSource(url);
    // A page shown again (its document kept) is scrolled to the anchor here.
    if (!anchor.empty())
        m_browser->scrollToAnchor(QString::fromStdString(anchor));
    return true;
}

// Undoes the path building of Open, so the result compares directly with CManualPage::path. The
// anchor is not part of it, since toLocalFile leaves out the fragment.
std::string CHelpWindow::CurrentPage() const
{
    const QString file = m_browser->source().toLocalFile();
    return QDir(m_folder).relativeFilePath(file).toStdString();
}

std::string CHelpWindow::CurrentTitle() const
{
    const std::string current = CurrentPage();
    for (const CManualPage& page : m_pages)
        if (page.path == current)
            return page.title;
    return std::string();
}

// Finds the pages that hold every word, in any order, and ranks them by the sum of mentions. Words
// match as parts of longer ones, so "open" also counts in "reopened". For "save file", a page with
// 3 and 2 mentions scores 5, while one with 9 and 0 is left out.
void CHelpWindow::Search(const QString& words)
{
    // Kept beyond this call, as openResult highlights the first of these words when a result is
    // chosen.
    m_searchWords = words.trimmed().toLower();
    m_results->clear();
    const QStringList list = m_searchWords.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (list.isEmpty()) {
        m_results->hide();
        return;
    }
    std::vector<std::pair<int, size_t>> found; // mentions, page
    for (size_t i = 0; i < m_pages.size(); ++i) {
        int mentions = 0;
        bool every = true;
        for (const QString& word : list) {
            const int count = static_cast<int>(m_texts[i].count(word));
            every = every && count > 0;
            mentions += count;
        }
        if (every)
            found.emplace_back(mentions, i);
    }
    // Being stable, the sort leaves pages with equal mentions in the order of m_pages.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [mentions, i] : found) {
        const CManualPage& page = m_pages[i];
        auto* item = new QListWidgetItem(QString::fromStdString(page.title.empty() ? page.path : page.title));
        item->setData(kPageRole, QString::fromStdString(page.path));
        item->setToolTip(QString::fromStdString(page.summary));
        m_results->addItem(item);
    }
    if (found.empty()) {
        auto* item = new QListWidgetItem(QStringLiteral("No page holds \"%1\".").arg(words.trimmed()));
        item->setFlags(Qt::NoItemFlags);
        m_results->addItem(item);
    }
    m_results->show();
}

void CHelpWindow::OnSourceChanged(const QUrl& url)
{
    // Must come before the scrolling: the fragment refers to a name that the document's headings
    // get only here.
    NameHeadings();
    if (!url.fragment().isEmpty())
        m_browser->scrollToAnchor(url.fragment());
    // The page the signal names (the browser may still hold the one before).
    const std::string page = QDir(m_folder).relativeFilePath(url.toLocalFile()).toStdString();
    std::string title;
    for (const CManualPage& p : m_pages)
        if (p.path == page)
            title = p.title;
    setWindowTitle(
        QStringLiteral("Zentrafel help") + (title.empty() ? QString() : " - " + QString::fromStdString(title)));
    SelectInContents(page);
}

void CHelpWindow::OnAnchorClicked(const QUrl& url)
{
    // Links are relative to the page shown, not to the manual folder: from "guide/a.md",
    // "../b.md#x" leads to "b.md" at the manual's top.
    const QUrl target = m_browser->source().resolved(url);
    if (!target.isLocalFile() || !target.toLocalFile().endsWith(QStringLiteral(".md"))) {
        QDesktopServices::openUrl(target);
        return;
    }
    // Compared without fragments, so "a.md#one" and "a.md#two" count as the same page.
    if (target.adjusted(QUrl::RemoveFragment) == m_browser->source().adjusted(QUrl::RemoveFragment)) {
        // Within the page: the browser's history keeps the place.
        m_browser->setSource(target);
        m_browser->scrollToAnchor(target.fragment());
        return;
    }
    m_browser->setSource(target);
}

// Gives each heading that has text an anchor name, so that links with a fragment have a place to
// go. Repeated names get a number: three headings whose anchor is "setup" become "setup",
// "setup-1" and "setup-2". The count starts afresh on each call, so naming a kept document again
// gives the same names.
void CHelpWindow::NameHeadings()
{
    QTextDocument* document = m_browser->document();
    std::map<std::string, int> seen;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() <= 0)
            continue;
        std::string anchor = HeadingAnchor(block.text().toStdString());
        const int count = seen[anchor]++;
        if (count > 0)
            anchor += "-" + std::to_string(count);
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        // An empty heading has no characters to carry the anchor's format.
        if (!cursor.hasSelection())
            continue;
        QTextCharFormat format;
        format.setAnchor(true);
        format.setAnchorNames({QString::fromStdString(anchor)});
        // Merging adds the anchor and keeps the heading's font and other formatting.
        cursor.mergeCharFormat(format);
    }
    // The formatting above marks the document as modified, though its text is unchanged.
    document->setModified(false);
}

// Selects the first item, in tree order, that leads to the page; if none does, the selection
// stays. Setting the current item emits neither itemClicked nor itemActivated, so this does not
// open a page in turn.
void CHelpWindow::SelectInContents(const std::string& page)
{
    const QString path = QString::fromStdString(page);
    for (QTreeWidgetItemIterator it(m_contents); *it; ++it)
        if ((*it)->data(0, kPageRole).toString() == path) {
            m_contents->setCurrentItem(*it);
            m_contents->scrollToItem(*it);
            return;
        }
}

// A non-empty ZENTRAFEL_MANUAL decides alone: if its folder has no index.md the result is empty,
// with no fallback to the places beside the program. Otherwise a program in "/opt/x/bin" looks in
// "/opt/x/bin/manual", then "/opt/x/share/zentrafel/manual".
QString ManualFolder()
{
    if (const char* named = std::getenv("ZENTRAFEL_MANUAL"); named && *named)
        return QFileInfo::exists(QString::fromLocal8Bit(named) + "/index.md") ? QString::fromLocal8Bit(named)
                                                                              : QString();
    const QString program = QCoreApplication::applicationDirPath();
    for (const QString& folder : {program + "/manual", program + "/../share/zentrafel/manual"})
        if (QFileInfo::exists(folder + "/index.md"))
            return QDir::cleanPath(folder);
    return QString();
}

namespace {
// The QPointer turns null by itself when the window is deleted on closing, so the next call for
// help builds a new one instead of using a dangling pointer.
QPointer<CHelpWindow>& TheHelpWindow()
{
    static QPointer<CHelpWindow> window;
    return window;
}
} // namespace

CHelpWindow* ExistingHelpWindow()
{
    return TheHelpWindow().data();
}

namespace {
// Returns the open window or builds one. On failure it returns null and fills why; on success why
// is left as it was.
CHelpWindow* MakeHelpWindow(std::string& why)
{
    QPointer<CHelpWindow>& window = TheHelpWindow();
    if (window)
        return window.data();
    const QString folder = ManualFolder();
    if (folder.isEmpty()) {
        const char* named = std::getenv("ZENTRAFEL_MANUAL");
        why = named && *named
            ? "the folder ZENTRAFEL_MANUAL names holds no manual (" + std::string(named) + "/index.md)"
            : "the manual is not beside the program (" + QCoreApplication::applicationDirPath().toStdString()
                + "/manual/index.md)";
        return nullptr;
    }
    try {
        // If the constructor throws, the assignment does not happen and the shared pointer stays
        // null, so a later call tries again.
        window = new CHelpWindow(folder);
    } catch (const std::exception& e) {
        why = e.what();
        return nullptr;
    }
    // The window has no parent to delete it, so closing must.
    window->setAttribute(Qt::WA_DeleteOnClose);
    return window.data();
}

// Also serves a window that is already open: it moves to the new page and comes to the front.
CHelpWindow* Shown(CHelpWindow* window, const std::string& page, const std::string& anchor)
{
    if (!window->Open(page, anchor))
        window->Open("index.md");
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}
} // namespace

CHelpWindow* ShowHelp(const std::string& page, const std::string& anchor, std::string& why)
{
    CHelpWindow* window = MakeHelpWindow(why);
    return window ? Shown(window, page, anchor) : nullptr;
}

CHelpWindow* ShowHelpFor(
    const std::vector<std::string>& settingsCaptions, const std::string& reportTab, std::string& why)
{
    // The window comes first because the choice of page below searches the list it has read.
    CHelpWindow* window = MakeHelpWindow(why);
    if (!window)
        return nullptr;
    std::string anchor;
    const std::string page = ManualPageFor(window->Pages(), settingsCaptions, reportTab, anchor);
    return Shown(window, page, anchor);
}

// The report tab goes before all captions. Each caption is then tried as a settings page and as a
// tab before the next one, so a tab match for the first caption beats a settings match for the
// second. Only the settings lookup is handed the anchor, so a report page opens at its top. The
// result is never without a page to try: index.md is the last resort.
std::string ManualPageFor(const std::vector<CManualPage>& pages, const std::vector<std::string>& settingsCaptions,
    const std::string& reportTab, std::string& anchor)
{
    anchor.clear();
    if (!reportTab.empty())
        if (const CManualPage* page = FindReportPage(pages, reportTab))
            return page->path;
    for (const std::string& caption : settingsCaptions) {
        if (const CManualPage* page = FindSettingsPage(pages, caption, anchor))
            return page->path;
        if (const CManualPage* page = FindTabPage(pages, caption))
            return page->path;
    }
    return "index.md";
}
