#pragma once
// The checks that keep the manual true (docs/CONTRIBUTING-PAGES.md): every
// routine has its page, pages have their parts, links resolve, and the keys
// and fields the pages name are the program's. Each returns what it found
// wrong, one line each (empty: nothing).
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/help/ManualPages.h"

// A row of the committed table of routine rows (tests/app/fixtures/routine_rows.txt).
struct CRoutineRowEntry {
    int number = 0;
    std::string tab;
    std::string page;
    std::vector<std::string> classes;
};
std::vector<CRoutineRowEntry> ReadRoutineRows(const std::string& file);

// The keys of each section of the parameter files in a folder (the saved
// examples: what the program writes), every file's together.
using CSectionKeys = std::map<std::string, std::set<std::string>>;
CSectionKeys ReadSavedKeys(const std::string& folder);

// The routine classes that have no page yet (one a line; '#' starts a comment).
std::set<std::string> ReadPendingRoutines(const std::string& file);

// Whether a key table's name stands for the key: the key itself, "name<n>"
// for name0, name1, ..., "prefix_*" for every key that starts "prefix_".
bool NameCoversKey(const std::string& name, const std::string& key);

// Every page's own faults, a routine page's headings and example, and the
// contents (index.md lists every other page).
std::vector<std::string> CheckPageParts(const std::vector<CManualPage>& pages);
// Every class of the rows has one page (or is pending, and then has none);
// every class a page names is one of the rows'; every tab of the rows has a
// tab page, and every settings page of the rows a section on one.
std::vector<std::string> CheckRoutinePages(const std::vector<CManualPage>& pages,
    const std::vector<CRoutineRowEntry>& rows, const std::set<std::string>& pending);
// Every relative link reaches a page (or a file of the folder) and its
// anchor a heading of that page.
std::vector<std::string> CheckLinks(const std::vector<CManualPage>& pages, const std::string& folder);
// Every key a Key table names exists in its sections; every key of a section
// is named once the routines of its tab all have pages.
std::vector<std::string> CheckKeys(const std::vector<CManualPage>& pages, const std::vector<CRoutineRowEntry>& rows,
    const std::set<std::string>& pending, const CSectionKeys& keys);
// A routine page's Field tables against the fields of the dBase files its
// examples wrote (file -> its fields).
std::vector<std::string> CheckFields(
    const CManualPage& page, const std::map<std::string, std::vector<std::string>>& fieldsOfFiles);

// The headings of a routine page, in order.
const std::vector<std::string>& RoutinePageHeadings();
