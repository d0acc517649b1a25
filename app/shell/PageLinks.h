#pragma once
// What the main dialog asks of particular settings pages: the data-setup
// pages supply the input file sets and the reference grid. A page that is
// not (yet) such a page simply supplies nothing. Links between the tabs'
// own pages belong to the tabs (found through CPageOwner::FindPageLink).
#include <memory>
#include <string>

class CInputFileSet;
class CNetworkDistanceSource;
class CPointSet;

// The Primary File and Secondary File pages.
class CInputFilePageLink {
public:
    virtual ~CInputFilePageLink() = default;
    // The input file set as the page last built it (none without files).
    virtual CInputFileSet* GetInputFileSet() = 0;
    // The time-unit index (0 hours .. 4 years, 5 unknown).
    virtual int GetTimeUnit() const = 0;
    // The file-type code of the last file read by the page's selector while
    // it loaded a parameter file (-1: none read yet).
    virtual int GetLastFileType() const = 0;
};

// The Reference File page.
class CReferencePageLink {
public:
    virtual ~CReferencePageLink() = default;
    // A new reference grid (or file point set) that the caller owns, whose
    // network distances measure through the network given; none when the
    // page defines none.
    virtual std::unique_ptr<CPointSet> BuildReferenceGrid(CNetworkDistanceSource* network) = 0;
    // Why the page's grid cannot be built as it stands (corners swapped);
    // empty when it can.
    virtual std::string GridRefusal() const { return std::string(); }
};
