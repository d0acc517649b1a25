#pragma once
// The manual's pages as the help window and the manual's checks read them
// (docs/CONTRIBUTING-PAGES.md): Markdown pages whose markers (HTML comments
// alone on their lines) say which routine, tab or settings page a page or
// heading documents, which keys and fields its tables name and which
// examples its report excerpts come from. No Qt here.
#include <string>
#include <utility>
#include <vector>

// A heading: its level (1 for "# "), its text and the anchor links reach it
// by (HeadingAnchor, numbered as forges number repeated ones).
struct CManualHeading {
    int level = 0;
    std::string text;
    std::string anchor;
    int line = 0; // 1-based
};

// A link of the page's text (not of its code): its target as written.
struct CManualLink {
    std::string target;
    int line = 0;
};

// A table whose first header cell is "Key" or "Field": the names in
// backticks of each row's first cell.
struct CManualNameTable {
    std::string kind; // "Key" or "Field"
    std::vector<std::string> names;
    // The settings pages a "keys:" marker before it names (empty: none).
    std::vector<std::string> sections;
    // The level-2 heading it stands under (empty: none).
    std::string part;
    int line = 0;
};

// An "example:" marker with the block that follows it, or an "outputs:"
// marker (no lines, no block).
struct CManualExample {
    bool excerpt = false; // "example:" (with a block), else "outputs:"
    std::string source; // examples/x.param or examples/x.script
    std::string report; // the results tab
    std::string in; // a session's results folder
    std::vector<std::pair<int, int>> lines; // 1-based, inclusive
    int line = 0; // the marker's
    // The block's text lines (between its fences) and where they stand.
    std::vector<std::string> block;
    int blockFirst = 0; // the first line inside the fences (1-based)
    bool blockFound = false;
};

// A "page:" marker: a settings page's caption and the anchor of the heading
// after it.
struct CManualSettingsPage {
    std::string caption;
    std::string anchor;
    int line = 0;
};

struct CManualPage {
    std::string path; // relative to the manual's folder, '/' between names
    std::string title; // the first level-1 heading
    std::string summary; // the first paragraph after it
    std::vector<std::string> routines; // "routine:" marker's classes
    std::vector<std::string> reports; // its "reports:"
    std::string tab; // "tab:" marker
    std::vector<CManualSettingsPage> settingsPages;
    std::vector<CManualHeading> headings;
    std::vector<CManualLink> links;
    std::vector<CManualNameTable> tables;
    std::vector<CManualExample> examples;
    // What the page's lines and markers break (a marker that cannot be read,
    // an example without its block): one line each.
    std::vector<std::string> faults;
};

// The anchor of a heading: lower case, spaces to '-', every other character
// but letters, digits, '-' and '_' dropped ("Ripley's K (RipleyK)" ->
// "ripleys-k-ripleyk").
std::string HeadingAnchor(const std::string& heading);

CManualPage ParseManualPage(const std::string& path, const std::string& text);

// Every page of the folder and its subfolders ("*.md"), sorted by path.
// Throws std::runtime_error when the folder cannot be read.
std::vector<CManualPage> ReadManual(const std::string& folder);

// The entries of the contents (index.md's nested list of links): the title
// and target of each link that starts a list item, and its depth (0: top);
// an item without a link is a group's title (no target).
struct CManualContentsEntry {
    std::string title;
    std::string target;
    int depth = 0;
};
std::vector<CManualContentsEntry> ManualContents(const std::string& indexText);

// A path relative to a page's folder joined to it and made plain
// ("tabs/x.md" + "../units.md" -> "units.md"); empty when it climbs out of
// the manual.
std::string ResolveManualPath(const std::string& fromPage, const std::string& target);

// The routine's page among pages: the one whose "routine:" names the class,
// or whose "reports:" names the results tab; none: nullptr.
const CManualPage* FindRoutinePage(const std::vector<CManualPage>& pages, const std::string& routineClass);
const CManualPage* FindReportPage(const std::vector<CManualPage>& pages, const std::string& reportTab);
// The tab page that holds a settings page's section (its "page:" marker),
// with that section's anchor; the tab page by its "tab:" marker.
const CManualPage* FindSettingsPage(
    const std::vector<CManualPage>& pages, const std::string& caption, std::string& anchor);
const CManualPage* FindTabPage(const std::vector<CManualPage>& pages, const std::string& caption);

// A report's line with what changes from run to run masked: clock times and
// dates ("04:51:32 AM, 12/16/2026").
std::string MaskReportLine(const std::string& line);
