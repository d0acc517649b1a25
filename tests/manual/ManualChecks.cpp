/*
 * Compares the parsed pages of the manual with what the program has: its routine rows, its saved
 * settings and the fields its examples write. The Read functions load those lists from files, and
 * the Check functions take them with the pages and return one text per problem, so an empty result
 * means agreement. The checks change none of their inputs and can run in any order. Routines still
 * without a page come as a pending list, which excuses them in the routine check and loosens the
 * key check for their tabs.
 */
#include "tests/manual/ManualChecks.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// Strips spaces, tabs and the carriage return of Windows line ends; text of nothing else becomes
// empty. For " Nna \r" the first kept character is at 1 and the last at 3, so 3 characters from 1
// give "Nna".
std::string TrimText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// CheckLinks leaves such targets alone. "mailto:" counts only at the start, "://" anywhere.
bool IsExternal(const std::string& target)
{
    return target.find("://") != std::string::npos || target.rfind("mailto:", 0) == 0;
}

// The settings pages (parameter-file sections) of a routine page's classes.
std::set<std::string> SectionsOfRoutines(const CManualPage& page, const std::vector<CRoutineRowEntry>& rows)
{
    std::set<std::string> sections;
    // One shared class is enough for a row to count, so a page whose routines start from several
    // settings pages gathers all of those.
    for (const CRoutineRowEntry& row : rows)
        for (const std::string& name : row.classes)
            if (std::find(page.routines.begin(), page.routines.end(), name) != page.routines.end())
                sections.insert(row.page);
    return sections;
}

} // namespace

// Reads lines of the form number | tab | settings page | classes. A line without exactly four
// cells is passed over, and a file that cannot be opened gives no rows, so a caller should check
// for an empty result.
std::vector<CRoutineRowEntry> ReadRoutineRows(const std::string& file)
{
    std::vector<CRoutineRowEntry> rows;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> parts;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '|'))
            parts.push_back(cell);
        if (parts.size() != 4)
            continue;
        CRoutineRowEntry row;
        row.number = std::atoi(parts[0].c_str());
        row.tab = TrimText(parts[1]);
        // A page's caption may end in spaces ("Compare observed & predicted  "):
        // the cell holds one space on each side of it.
        row.page = parts[2].size() >= 2 ? parts[2].substr(1, parts[2].size() - 2) : TrimText(parts[2]);
        // Splitting at white space also drops the carriage return a line may end in.
        std::stringstream names(parts[3]);
        std::string name;
        while (names >> name)
            row.classes.push_back(name);
        rows.push_back(row);
    }
    return rows;
}

// Merges all .param files of the folder: sections of the same name in several files share one set
// of keys. Section names are kept untrimmed, so that captions ending in spaces still match the
// rows' page names.
CSectionKeys ReadSavedKeys(const std::string& folder)
{
    CSectionKeys keys;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".param")
            continue;
        std::ifstream in(entry.path());
        std::string line, section;
        while (std::getline(in, line)) {
            // With the carriage return left on, a header would not end in "]" and its section
            // would be missed.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
                section = line.substr(1, line.size() - 2);
                // Makes the entry even when no key follows, so that CheckKeys knows the section.
                keys[section];
            } else if (const size_t eq = line.find('='); eq != std::string::npos && !section.empty()) {
                // The key is the text before the first "=", so "a=b=c" gives "a". Lines ahead of
                // the first header belong to no section and are dropped.
                keys[section].insert(line.substr(0, eq));
            }
        }
    }
    return keys;
}

// One routine a line, with "#" starting a remark: "Nna  # later" gives "Nna". Without a "#" find
// returns npos and the whole line is kept; blank lines and pure remarks add nothing.
std::set<std::string> ReadPendingRoutines(const std::string& file)
{
    std::set<std::string> pending;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = TrimText(line.substr(0, line.find('#')));
        if (!line.empty())
            pending.insert(line);
    }
    return pending;
}

// Turns a name as the manual writes it into a regular expression and matches the key with it.
// "Sim<n>_*" becomes "Sim[0-9]+_.+", which covers "Sim12_Runs" but neither "Sim_Runs" nor
// "Sim12_".
bool NameCoversKey(const std::string& name, const std::string& key)
{
    if (name == key)
        return true;
    // "<n>" stands for one or more digits; "_*" at the end for the rest of a
    // block's key.
    std::string pattern;
    // More than two characters are asked for, so a bare "_*" is no block and does not cover every
    // key with an underscore in front.
    const bool block = name.size() > 2 && name.compare(name.size() - 2, 2, "_*") == 0;
    // Only the star is cut off; the underscore stays as part of what the key must hold.
    const std::string stem = block ? name.substr(0, name.size() - 1) : name;
    for (size_t i = 0; i < stem.size(); ++i) {
        if (stem.compare(i, 3, "<n>") == 0) {
            pattern += "[0-9]+";
            // Together with the loop's own step this passes the three characters of "<n>".
            i += 2;
        } else if (std::isalnum(static_cast<unsigned char>(stem[i])) || stem[i] == '_') {
            pattern += stem[i];
        } else {
            // Other characters are escaped to stand for themselves, so a "." in a name does not
            // match any character.
            pattern += std::string("\\") + stem[i];
        }
    }
    if (block)
        pattern += ".+";
    // regex_match has to take in the whole key; a name that fits only its beginning does not cover
    // it.
    return std::regex_match(key, std::regex(pattern));
}

// The order counts as well as the words: CheckPageParts compares the whole list, so a part
// missing, added, renamed or moved is a problem. A heading changed here must change on every
// routine page.
const std::vector<std::string>& RoutinePageHeadings()
{
    static const std::vector<std::string> headings = {"What it computes", "Method", "Options", "Outputs",
        "Reading the result", "Refusals and warnings", "Example", "References"};
    return headings;
}

// Checks each page by itself, then that index.md lists them all. The faults found while the pages
// were read are passed on first.
std::vector<std::string> CheckPageParts(const std::vector<CManualPage>& pages)
{
    std::vector<std::string> problems;
    // Points into the caller's vector, which stays unchanged during the call.
    const CManualPage* index = nullptr;
    for (const CManualPage& page : pages) {
        problems.insert(problems.end(), page.faults.begin(), page.faults.end());
        if (page.path == "index.md")
            index = &page;
        if (page.title.empty())
            problems.push_back(page.path + ": has no title (a level-1 heading)");
        // A page without a routine marker is done here; the parts below are asked of routine pages
        // only.
        if (page.routines.empty())
            continue;
        std::vector<std::string> parts;
        for (const CManualHeading& heading : page.headings)
            if (heading.level == 2)
                parts.push_back(heading.text);
        if (parts != RoutinePageHeadings()) {
            std::string want, have;
            for (const std::string& h : RoutinePageHeadings())
                want += (want.empty() ? "" : ", ") + h;
            for (const std::string& h : parts)
                have += (have.empty() ? "" : ", ") + h;
            problems.push_back(page.path + ": a routine page's level-2 headings are " + want + "; it has " + have);
        }
        // Also true for a page with no examples at all, so both cases give this problem.
        if (std::none_of(page.examples.begin(), page.examples.end(), [](const CManualExample& e) { return e.excerpt; }))
            problems.push_back(
                page.path + ": a routine page shows an example's report (an example marker and its block)");
        if (page.reports.empty())
            problems.push_back(page.path + ": the routine marker names no results tab (\"reports: Tab\")");
        for (const CManualExample& example : page.examples)
            if (std::find(page.reports.begin(), page.reports.end(), example.report) == page.reports.end())
                problems.push_back(page.path + ":" + std::to_string(example.line) + ": the example's report \""
                    + example.report + "\" is none of the page's reports");
    }
    // Stops here, since without a contents page every other page would be reported as unlisted
    // too.
    if (!index) {
        problems.push_back("index.md: the contents page is missing");
        return problems;
    }
    std::set<std::string> listed;
    for (const CManualLink& link : index->links)
        listed.insert(ResolveManualPath("index.md", link.target.substr(0, link.target.find('#'))));
    for (const CManualPage& page : pages)
        if (page.path != "index.md" && !listed.count(page.path))
            problems.push_back(page.path + ": not in the contents (index.md)");
    return problems;
}

// Compares both ways: each routine name on a page must be started by some row, and each class of
// the rows needs exactly one page or a place on the pending list. Every tab and settings page of
// the rows must be found in the manual as well.
std::vector<std::string> CheckRoutinePages(const std::vector<CManualPage>& pages,
    const std::vector<CRoutineRowEntry>& rows, const std::set<std::string>& pending)
{
    std::vector<std::string> problems;
    std::set<std::string> classes, tabs, settingsPages;
    for (const CRoutineRowEntry& row : rows) {
        classes.insert(row.classes.begin(), row.classes.end());
        tabs.insert(row.tab);
        settingsPages.insert(row.page);
    }
    std::map<std::string, std::vector<std::string>> pagesOf;
    for (const CManualPage& page : pages)
        for (const std::string& name : page.routines) {
            pagesOf[name].push_back(page.path);
            if (!classes.count(name))
                problems.push_back(page.path + ": names the routine " + name + ", which no routine row starts");
        }
    for (const std::string& name : classes) {
        const auto found = pagesOf.find(name);
        const size_t count = found == pagesOf.end() ? 0 : found->second.size();
        // The pending list has to stay true: a routine without a page must be on it, and one that
        // has its page must be off it. Both are reported, so the list is shortened as pages are
        // written.
        if (count == 0 && !pending.count(name))
            problems.push_back(name + ": the routine has no page in the manual");
        if (count > 0 && pending.count(name))
            problems.push_back(name + ": has its page (" + found->second.front()
                + "); take it off the list of routines without pages");
        if (count > 1)
            problems.push_back(name + ": has more than one page (" + found->second[0] + ", " + found->second[1] + ")");
    }
    for (const std::string& name : pending)
        if (!classes.count(name))
            problems.push_back(name + ": listed as without a page, but no routine row starts it");
    for (const std::string& tab : tabs)
        if (!FindTabPage(pages, tab))
            problems.push_back(
                "the tab \"" + tab + "\" has no tab page (a page whose first line is <!-- tab: " + tab + " -->)");
    for (const std::string& caption : settingsPages) {
        std::string anchor;
        // Only whether a section is found matters here; the anchor is filled because the call asks
        // for it.
        if (!FindSettingsPage(pages, caption, anchor))
            problems.push_back(
                "the settings page \"" + caption + "\" has no section on a tab page (<!-- page: " + caption + " -->)");
    }
    return problems;
}

// Follows each link that stays within the manual. "../routines/nna.md#method" splits into the
// file, resolved from the page holding the link, and the heading "method", which must be an anchor
// of the page reached.
std::vector<std::string> CheckLinks(const std::vector<CManualPage>& pages, const std::string& folder)
{
    std::vector<std::string> problems;
    std::map<std::string, const CManualPage*> byPath;
    for (const CManualPage& page : pages)
        byPath[page.path] = &page;
    for (const CManualPage& page : pages)
        for (const CManualLink& link : page.links) {
            if (IsExternal(link.target))
                continue;
            const size_t hash = link.target.find('#');
            const std::string file = link.target.substr(0, hash);
            const std::string anchor = hash == std::string::npos ? std::string() : link.target.substr(hash + 1);
            const std::string where = page.path + ":" + std::to_string(link.line) + ": the link " + link.target;
            // A link of the form "#method" has no file part and is checked against the headings of
            // its own page.
            const CManualPage* target = &page;
            if (!file.empty()) {
                const std::string path = ResolveManualPath(page.path, file);
                const auto found = byPath.find(path);
                if (found != byPath.end()) {
                    target = found->second;
                } else {
                    // A target that is no page, such as a picture, need only exist in the folder,
                    // and its anchor is not looked at. The empty path is tested first, because
                    // joined to the folder it would name the folder itself, which exists.
                    if (path.empty() || !std::filesystem::exists(std::filesystem::path(folder) / path))
                        problems.push_back(where + " reaches no page");
                    continue;
                }
            }
            if (!anchor.empty()
                && std::none_of(target->headings.begin(), target->headings.end(),
                    [&anchor](const CManualHeading& h) { return h.anchor == anchor; }))
                problems.push_back(where + " reaches no heading of " + target->path);
        }
    return problems;
}

// Works in two passes. The first checks that each name in a Key table covers some key of its
// sections and notes the name under them; the second goes through the program's keys and asks that
// one of the noted names covers each.
std::vector<std::string> CheckKeys(const std::vector<CManualPage>& pages, const std::vector<CRoutineRowEntry>& rows,
    const std::set<std::string>& pending, const CSectionKeys& keys)
{
    std::vector<std::string> problems;
    // The names each section's key tables give.
    std::map<std::string, std::vector<std::string>> named;
    for (const CManualPage& page : pages)
        for (const CManualNameTable& table : page.tables) {
            if (table.kind != "Key")
                continue;
            std::set<std::string> sections(table.sections.begin(), table.sections.end());
            // Sections named by the table's own marker come first; only without them are they
            // taken from the rows of the page's routines.
            if (sections.empty() && !page.routines.empty())
                sections = SectionsOfRoutines(page, rows);
            const std::string where = page.path + ":" + std::to_string(table.line);
            if (sections.empty()) {
                problems.push_back(where
                    + ": a Key table outside a routine page needs a keys marker naming its "
                      "settings pages");
                continue;
            }
            for (const std::string& section : sections)
                if (!keys.count(section))
                    problems.push_back(where + ": the settings page \"" + section + "\" has no keys");
            for (const std::string& name : table.names) {
                bool exists = false;
                // A name has to fit a key in just one of the sections, yet it is noted under all
                // of them, so one table can serve several settings pages.
                for (const std::string& section : sections) {
                    const auto found = keys.find(section);
                    if (found != keys.end())
                        exists = exists
                            || std::any_of(found->second.begin(), found->second.end(),
                                [&name](const std::string& key) { return NameCoversKey(name, key); });
                    named[section].push_back(name);
                }
                if (!exists)
                    problems.push_back(where + ": the key `" + name + "` is none of the program's keys of "
                        + *sections.begin() + (sections.size() > 1 ? " (and the others named)" : ""));
            }
        }
    // A section's tab: its tab page's, else its rows'.
    std::map<std::string, std::string> tabOf;
    for (const CRoutineRowEntry& row : rows)
        tabOf[row.page] = row.tab;
    // Runs after the rows, so a tab page that describes the section overrides the tab the rows
    // gave.
    for (const CManualPage& page : pages)
        for (const CManualSettingsPage& settings : page.settingsPages)
            if (!page.tab.empty())
                tabOf[settings.caption] = page.tab;
    // A tab with even one pending routine is spared the second pass, since the page still to come
    // may be the one that names its keys.
    std::set<std::string> tabsPending;
    for (const CRoutineRowEntry& row : rows)
        for (const std::string& name : row.classes)
            if (pending.count(name))
                tabsPending.insert(row.tab);
    for (const auto& [section, sectionKeys] : keys) {
        const auto tab = tabOf.find(section);
        if (tab == tabOf.end()) {
            problems.push_back("the settings page \"" + section + "\" has no section on a tab page");
            continue;
        }
        if (tabsPending.count(tab->second))
            continue;
        // A section no table named gets an empty list here, so each of its keys is reported.
        const std::vector<std::string>& names = named[section];
        for (const std::string& key : sectionKeys)
            if (std::none_of(
                    names.begin(), names.end(), [&key](const std::string& n) { return NameCoversKey(n, key); }))
                problems.push_back(section + ": the key `" + key + "` is named in no Key table of its pages");
    }
    return problems;
}

// Compares one page's Field tables with the fields of the files its examples wrote, both ways.
// Unlike keys, field names must match exactly; "<n>" and "_*" have no meaning here.
std::vector<std::string> CheckFields(
    const CManualPage& page, const std::map<std::string, std::vector<std::string>>& fieldsOfFiles)
{
    std::vector<std::string> problems;
    std::set<std::string> named;
    for (const CManualNameTable& table : page.tables)
        if (table.kind == "Field")
            named.insert(table.names.begin(), table.names.end());
    std::set<std::string> written;
    for (const auto& [file, fields] : fieldsOfFiles)
        for (const std::string& field : fields) {
            // Gathered over all files, so a field in the tables need appear in only one of them. A
            // field the tables lack is reported for each file that has it.
            written.insert(field);
            if (!named.count(field))
                problems.push_back(
                    page.path + ": the field `" + field + "` of " + file + " is in no Field table of the page");
        }
    for (const std::string& field : named)
        if (!written.count(field))
            problems.push_back(page.path + ": the field `" + field
                + "` of its Field tables is in no file its examples wrote (add an outputs marker for a run that "
                  "writes it)");
    return problems;
}
