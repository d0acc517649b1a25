/*
 * Turns the manual's Markdown into records that can be looked up and checked. ReadManual walks a
 * folder and hands each page's text to ParseManualPage, which goes down the lines once; a few
 * pending values carry what a marker says to the heading or table further down. What the parser
 * objects to is kept as text in the page's faults. ManualContents reads an index's nested list on
 * its own. The Find functions search the vector they are given and return pointers into it, so
 * these last only while that vector is left unchanged.
 */
#include "app/help/ManualPages.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    // A text of blanks alone leaves first at npos, and substr would throw std::out_of_range for
    // it.
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// A newline at the text's end adds no empty line, so an index here plus one is the line's number
// in the file.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        // ReadManual reads files in binary mode, so a line ended by CR LF still has its '\r' here.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// A fence with a language name after it counts too. Nothing here tells an opening fence from a
// closing one: the callers keep that state.
bool IsFence(const std::string& line)
{
    const std::string t = Trim(line);
    return t.rfind("```", 0) == 0 || t.rfind("~~~", 0) == 0;
}

// The line without its code spans (links and names in code are not the
// page's).
std::string WithoutCode(const std::string& line)
{
    std::string out;
    bool code = false;
    for (char c : line) {
        // The backticks go as well: "see `[a](b)` or [c](d)" keeps only the second link. A
        // backtick without its partner drops the rest of the line.
        if (c == '`')
            code = !code;
        else if (!code)
            out += c;
    }
    return out;
}

// The cells of a table row ("| a | b |" -> "a", "b").
std::vector<std::string> Cells(const std::string& row)
{
    std::string t = Trim(row);
    // The outer bars are taken off first; otherwise they would give an empty cell at each end of
    // the row.
    if (!t.empty() && t.front() == '|')
        t.erase(0, 1);
    if (!t.empty() && t.back() == '|')
        t.pop_back();
    std::vector<std::string> cells;
    std::string cell;
    bool code = false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        // The backtick itself stays in the cell, since CodeSpans needs it to find the names.
        if (c == '`')
            code = !code;
        // Tested before the split and inside code too: the cell "`a\|b`" becomes "`a|b`" and stays
        // one cell.
        if (c == '\\' && i + 1 < t.size() && t[i + 1] == '|') {
            cell += '|';
            ++i;
        } else if (c == '|' && !code) {
            cells.push_back(Trim(cell));
            cell.clear();
        } else {
            cell += c;
        }
    }
    // The last cell has no bar after it. Even an empty row therefore gives one (empty) cell.
    cells.push_back(Trim(cell));
    return cells;
}

// The names in backticks of a cell ("`A`, `B`" -> A, B).
std::vector<std::string> CodeSpans(const std::string& cell)
{
    std::vector<std::string> names;
    size_t at = 0;
    while ((at = cell.find('`', at)) != std::string::npos) {
        const size_t end = cell.find('`', at + 1);
        if (end == std::string::npos)
            break;
        names.push_back(cell.substr(at + 1, end - at - 1));
        // Goes on after the closing backtick, so that it is not taken for the opening one of the
        // next name.
        at = end + 1;
    }
    return names;
}

std::vector<std::string> Words(const std::string& text)
{
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word)
        words.push_back(word);
    return words;
}

// "a: x y b: z" with the keys named -> {a: "x y", b: "z"}; the first key
// starts the text. Values may hold spaces (a results tab "Point in Polygon").
std::map<std::string, std::string> MarkerFields(const std::string& body, const std::vector<std::string>& keys)
{
    std::vector<std::pair<size_t, std::string>> starts;
    for (const std::string& key : keys) {
        const std::string tag = key + ":";
        size_t at = 0;
        while ((at = body.find(tag, at)) != std::string::npos) {
            // A key counts only at the start or after a blank, so "in:" is not found at the end of
            // a word such as "Main:".
            if (at == 0 || body[at - 1] == ' ')
                starts.emplace_back(at, key);
            at += tag.size();
        }
    }
    // The keys were looked for one after another; sorted by position, each value ends where the
    // next key begins.
    std::sort(starts.begin(), starts.end());
    std::map<std::string, std::string> fields;
    for (size_t i = 0; i < starts.size(); ++i) {
        // Past the key and its colon. In "routine: A B reports: C" the keys start at 0 and 13, so
        // the first value is taken from 8 up to 13 and trimmed to "A B".
        const size_t from = starts[i].first + starts[i].second.size() + 1;
        const size_t to = i + 1 < starts.size() ? starts[i + 1].first : body.size();
        // When a key is repeated, its last value stands.
        fields[starts[i].second] = Trim(body.substr(from, to - from));
    }
    return fields;
}

// "1-12,30" gives {1,12} and {30,30}. On false, the ranges read before the bad part remain in the
// caller's vector.
bool ParseRanges(const std::string& text, std::vector<std::pair<int, int>>& ranges)
{
    static const std::regex range(R"(\s*(\d+)\s*(?:-\s*(\d+))?\s*)");
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, ',')) {
        std::smatch m;
        if (!std::regex_match(part, m, range))
            return false;
        const int first = std::stoi(m[1]);
        const int last = m[2].matched ? std::stoi(m[2]) : first;
        // Ranges must start at 1 or later, rise, and not touch a line twice: "1-5,5-9" is refused
        // because 5 is not beyond 5.
        if (first < 1 || last < first || (!ranges.empty() && first <= ranges.back().second))
            return false;
        ranges.emplace_back(first, last);
    }
    // An empty text has no parts and ends here as false.
    return !ranges.empty();
}

} // namespace

// Repeated headings get the same anchor here; ParseManualPage adds the numbers that tell them
// apart.
std::string HeadingAnchor(const std::string& heading)
{
    std::string anchor;
    for (char c : heading) {
        // std::isalnum and std::tolower are undefined for negative values, which a plain char can
        // hold for bytes beyond ASCII.
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up are kept, so a UTF-8 letter beyond ASCII is not lost from the anchor.
        if (std::isalnum(u) || c == '-' || c == '_' || u >= 0x80)
            anchor += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            anchor += '-';
    }
    return anchor;
}

// Each line is tried as a fence, a marker, a heading, a table and last as plain text; the first
// kind that fits takes it. The order matters: fences come first so that nothing inside a code
// block is read as part of the page.
CManualPage ParseManualPage(const std::string& path, const std::string& text)
{
    CManualPage page;
    page.path = path;
    const std::vector<std::string> lines = SplitLines(text);
    // A marker's text runs from after "<kind>: " to the blank before "-->": a
    // settings page's caption may end in blanks.
    static const std::regex marker(R"(^\s*<!--\s*(routine|tab|page|keys|example|outputs): ?(.*?) -->\s*$)");
    static const std::regex heading(R"(^(#{1,6})\s+(.*?)\s*#*\s*$)");
    static const std::regex link(R"(\]\(([^)\s]+)(?:\s+"[^"]*")?\))");
    std::map<std::string, int> anchorsSeen;
    std::string part; // the level-2 heading we are under
    std::string pendingPage; // a "page:" marker waiting for its heading
    int pendingPageLine = 0;
    std::vector<std::string> pendingKeys; // a "keys:" marker waiting for its table
    bool inFence = false;
    bool titleSeen = false;
    bool inSummary = false;
    auto fault = [&page](int line, const std::string& what) {
        page.faults.push_back(page.path + ":" + std::to_string(line) + ": " + what);
    };
    // A tag of raw HTML ("<file>" in a message) would swallow the page's text
    // in the help window: it is written "\<file\>". Lines of an indented
    // code block (four blanks) are code.
    auto checkTags = [&fault](const std::string& line, int number) {
        // Only a '<' followed by a letter or '/' and closed on the same line counts, so "a < b"
        // and an HTML comment pass.
        static const std::regex tag(R"((^|[^\\])<[A-Za-z/][^>]*>)");
        if (line.rfind("    ", 0) != 0 && std::regex_search(WithoutCode(line), tag))
            fault(number, "a tag of raw HTML; write its brackets as \\< and \\>");
    };

    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        if (IsFence(line)) {
            inFence = !inFence;
            inSummary = false;
            continue;
        }
        if (inFence)
            continue;

        std::smatch m;
        if (std::regex_match(line, m, marker)) {
            const std::string kind = m[1];
            const std::string body = m[2];
            if (kind == "routine") {
                // The pattern has split the kind off; it is put back so that MarkerFields finds it
                // as the first key.
                const auto fields = MarkerFields("routine: " + body, {"routine", "reports"});
                page.routines = Words(fields.count("routine") ? fields.at("routine") : "");
                // A later routine marker on the page replaces the routines and reports of an
                // earlier one.
                page.reports.clear();
                if (fields.count("reports")) {
                    // Results tabs may hold spaces: they are separated by ", ".
                    std::stringstream in(fields.at("reports"));
                    std::string tab;
                    while (std::getline(in, tab, ','))
                        if (!Trim(tab).empty())
                            page.reports.push_back(Trim(tab));
                }
                if (page.routines.empty())
                    fault(number, "the routine marker names no routine class");
            } else if (kind == "tab") {
                page.tab = Trim(body);
            } else if (kind == "page") {
                // Held until the next heading, whose anchor is not known yet. The caption is not
                // trimmed, because FindSettingsPage compares it exactly.
                pendingPage = body;
                pendingPageLine = number;
            } else if (kind == "keys") {
                pendingKeys.clear();
                std::stringstream in(body);
                std::string section;
                while (std::getline(in, section, ','))
                    if (!Trim(section).empty()) // blanks at a caption's end are the caption's
                        pendingKeys.push_back(section.substr(section.find_first_not_of(' ')));
            } else {
                // Takes the kinds left over, "example" and "outputs". A kind added to the marker
                // pattern needs its own branch above, or it would be read as an example.
                CManualExample example;
                example.excerpt = kind == "example";
                example.line = number;
                const auto fields = MarkerFields(kind + ": " + body, {kind, "report", "lines", "in"});
                example.source = fields.count(kind) ? fields.at(kind) : "";
                example.report = fields.count("report") ? fields.at("report") : "";
                example.in = fields.count("in") ? fields.at("in") : "";
                if (example.source.empty() || example.report.empty())
                    fault(number,
                        "the " + kind + " marker needs the example and the report (\"" + kind
                            + ": examples/x.param report: Tab\")");
                if (example.excerpt) {
                    if (!fields.count("lines") || !ParseRanges(fields.at("lines"), example.lines))
                        fault(number, "the example marker's lines are not ascending ranges (\"lines: 1-12,30-41\")");
                    // The block follows at once.
                    if (i + 1 < lines.size() && IsFence(lines[i + 1])) {
                        size_t j = i + 2;
                        while (j < lines.size() && !IsFence(lines[j]))
                            example.block.push_back(lines[j++]);
                        if (j < lines.size()) {
                            example.blockFound = true;
                            example.blockFirst = static_cast<int>(i) + 3;
                            // Without this jump the main loop would meet the block's fences and
                            // text again.
                            i = j; // past the closing fence
                        } else {
                            // Here i stays on the marker, so the loop next reads the opening
                            // fence, treats the rest of the page as code and reports the open
                            // fence at the end as well.
                            example.block.clear();
                            fault(number, "the example's block has no closing fence");
                        }
                    } else {
                        fault(number,
                            "the example marker is not followed by its block (a fenced block on the next line)");
                    }
                } else if (fields.count("lines")) {
                    fault(number, "an outputs marker shows no lines");
                }
                // An example with faults is kept too; blockFound tells whether its block can be
                // used.
                page.examples.push_back(std::move(example));
            }
            inSummary = false;
            continue;
        }

        if (std::regex_match(line, m, heading)) {
            CManualHeading h;
            h.level = static_cast<int>(m[1].length());
            h.text = m[2];
            h.line = number;
            std::string anchor = HeadingAnchor(h.text);
            // Counts by the bare anchor: three headings "Notes" get "notes", "notes-1" and
            // "notes-2".
            const int seen = anchorsSeen[anchor]++;
            if (seen > 0)
                anchor += "-" + std::to_string(seen);
            h.anchor = anchor;
            if (h.level == 1 && !titleSeen) {
                page.title = h.text;
                titleSeen = true;
                inSummary = true;
            } else {
                inSummary = false;
            }
            // Stays in force under deeper headings, so a table below a level-3 heading still
            // belongs to the level-2 one above it.
            if (h.level == 2)
                part = h.text;
            if (!pendingPage.empty()) {
                page.settingsPages.push_back({pendingPage, h.anchor, pendingPageLine});
                pendingPage.clear();
            }
            page.headings.push_back(h);
            continue;
        }
        // Blank lines may stand between the marker and its heading; other text ends the wait, and
        // the fault names the marker's line.
        if (!pendingPage.empty() && !Trim(line).empty()) {
            fault(pendingPageLine, "the page marker is not followed by a heading");
            pendingPage.clear();
        }

        // The iterator below points into this string, so it has to be a named variable that
        // outlives the loop.
        const std::string plain = WithoutCode(line);
        // Gets the line as written, because the test for an indented code block needs its leading
        // blanks.
        checkTags(line, number);
        for (auto it = std::sregex_iterator(plain.begin(), plain.end(), link); it != std::sregex_iterator(); ++it)
            page.links.push_back({(*it)[1], number});

        // The header row's links were collected just above; the rows after it are read ahead here
        // and have their links collected below.
        if (Trim(line).rfind('|', 0) == 0) {
            // A table: its header row, the separator, its rows.
            const std::vector<std::string> head = Cells(line);
            size_t j = i + 1;
            std::vector<std::string> rows;
            while (j < lines.size() && Trim(lines[j]).rfind('|', 0) == 0)
                rows.push_back(lines[j++]);
            if (!head.empty() && (head[0] == "Key" || head[0] == "Field")) {
                CManualNameTable table;
                table.kind = head[0];
                table.sections = pendingKeys;
                table.part = part;
                table.line = number;
                for (size_t r = 1; r < rows.size(); ++r) { // rows[0] is the separator
                    const std::vector<std::string> cells = Cells(rows[r]);
                    const std::vector<std::string> names = CodeSpans(cells.empty() ? "" : cells[0]);
                    if (names.empty())
                        fault(number + static_cast<int>(r) + 1,
                            "a row of a " + table.kind + " table names no " + (table.kind == "Key" ? "key" : "field")
                                + " in backticks in its first cell");
                    table.names.insert(table.names.end(), names.begin(), names.end());
                }
                page.tables.push_back(std::move(table));
            }
            // Links in the table's rows are the page's too.
            for (size_t r = 0; r < rows.size(); ++r) {
                checkTags(rows[r], number + static_cast<int>(r) + 1);
                const std::string row = WithoutCode(rows[r]);
                for (auto it = std::sregex_iterator(row.begin(), row.end(), link); it != std::sregex_iterator(); ++it)
                    page.links.push_back({(*it)[1], number + static_cast<int>(r) + 1});
            }
            // The first table after a keys marker uses it up, whatever the table's kind, so it
            // cannot reach a later one.
            pendingKeys.clear();
            inSummary = false;
            // On the table's last row; the loop's own step then moves to the line after it.
            i = j - 1;
            continue;
        }

        if (inSummary) {
            // Blank lines between the title and the paragraph are passed over; the first one after
            // some text ends the summary.
            if (Trim(line).empty()) {
                if (!page.summary.empty())
                    inSummary = false;
            } else {
                page.summary += (page.summary.empty() ? "" : " ") + Trim(line);
            }
        }
    }
    // Where the block began is not kept, so the fault is given at the page's last line.
    if (inFence)
        fault(static_cast<int>(lines.size()), "a fenced block is not closed");
    // A marker at the page's end has no later line that could report it.
    if (!pendingPage.empty())
        fault(pendingPageLine, "the page marker is not followed by a heading");
    return page;
}

std::vector<CManualPage> ReadManual(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("The manual's folder " + folder + " does not exist.");
    std::vector<CManualPage> pages;
    // A failing step sets error and ends the loop, which is why error is tested again after it: a
    // partly read folder must not pass for the whole manual.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file() || it->path().extension() != ".md")
            continue;
        std::ifstream in(it->path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // With '/' on every platform, the paths compare equal to those ResolveManualPath makes.
        const std::string relative = fs::relative(it->path(), folder).generic_string();
        pages.push_back(ParseManualPage(relative, text.str()));
    }
    if (error)
        throw std::runtime_error("The manual's folder " + folder + " cannot be read: " + error.message() + ".");
    // A directory is walked in no fixed order; sorting also settles which page the Find functions
    // meet first.
    std::sort(pages.begin(), pages.end(), [](const CManualPage& a, const CManualPage& b) { return a.path < b.path; });
    return pages;
}

std::vector<CManualContentsEntry> ManualContents(const std::string& indexText)
{
    // Depth is the indent's length halved, rounding down: no blanks give 0, two or three give 1,
    // four give 2.
    static const std::regex item(R"(^(\s*)[-*]\s+\[([^\]]+)\]\(([^)\s]+)\).*$)");
    // An item without a link heads a group of its own (no target).
    static const std::regex group(R"(^(\s*)[-*]\s+([^\[].*?)\s*$)");
    // Entries stay in the order of the list, so an entry's parent is the nearest one before it
    // with a smaller depth.
    std::vector<CManualContentsEntry> entries;
    bool inFence = false;
    for (const std::string& line : SplitLines(indexText)) {
        if (IsFence(line)) {
            inFence = !inFence;
            continue;
        }
        std::smatch m;
        if (inFence)
            continue;
        if (std::regex_match(line, m, item))
            entries.push_back({m[2], m[3], static_cast<int>(m[1].length()) / 2});
        else if (std::regex_match(line, m, group))
            entries.push_back({m[2], std::string(), static_cast<int>(m[1].length()) / 2});
    }
    return entries;
}

// Works on the text alone and does not look whether the page exists. A "#heading" in the target is
// not split off but stays in the result.
std::string ResolveManualPath(const std::string& fromPage, const std::string& target)
{
    std::vector<std::string> parts;
    const size_t slash = fromPage.rfind('/');
    std::string joined = (slash == std::string::npos ? std::string() : fromPage.substr(0, slash + 1)) + target;
    std::stringstream in(joined);
    std::string part;
    while (std::getline(in, part, '/')) {
        // Drops "." and the empty parts that doubled or leading slashes leave.
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Nothing is left to go up from, so the path would leave the manual's folder.
            if (parts.empty())
                return std::string();
            parts.pop_back();
        } else {
            parts.push_back(part);
        }
    }
    std::string path;
    for (const std::string& p : parts)
        path += (path.empty() ? "" : "/") + p;
    return path;
}

// The class name must match exactly, case included; when several pages name it, the first in the
// vector wins.
const CManualPage* FindRoutinePage(const std::vector<CManualPage>& pages, const std::string& routineClass)
{
    for (const CManualPage& page : pages)
        if (std::find(page.routines.begin(), page.routines.end(), routineClass) != page.routines.end())
            return &page;
    return nullptr;
}

const CManualPage* FindReportPage(const std::vector<CManualPage>& pages, const std::string& reportTab)
{
    for (const CManualPage& page : pages)
        if (std::find(page.reports.begin(), page.reports.end(), reportTab) != page.reports.end())
            return &page;
    return nullptr;
}

// The anchor is written only when a page is found; otherwise the caller's value is left as it was.
const CManualPage* FindSettingsPage(
    const std::vector<CManualPage>& pages, const std::string& caption, std::string& anchor)
{
    for (const CManualPage& page : pages)
        for (const CManualSettingsPage& settings : page.settingsPages)
            if (settings.caption == caption) {
                anchor = settings.anchor;
                return &page;
            }
    return nullptr;
}

// A page without a tab marker has an empty tab, so an empty caption matches the first such page;
// callers should pass a real one.
const CManualPage* FindTabPage(const std::vector<CManualPage>& pages, const std::string& caption)
{
    for (const CManualPage& page : pages)
        if (page.tab == caption)
            return &page;
    return nullptr;
}

std::string MaskReportLine(const std::string& line)
{
    // The seconds are required, AM or PM and the date are optional: "Run at 04:51:32 AM,
    // 12/16/2026" becomes "Run at <time>", while "10:15" or a date on its own stays.
    static const std::regex clock(R"(\b\d{1,2}:\d{2}:\d{2}(\s*[AP]M)?(,\s*\d{1,2}/\d{1,2}/\d{4})?)");
    return std::regex_replace(line, clock, "<time>");
}
