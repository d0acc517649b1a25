#pragma once
// What a settings page asks of the dialog that owns it (the main dialog):
// what the data-setup pages declare (the input files and their variables,
// the reference grid, the measurement settings and street network), showing
// a page, and the other pages it works with. Each query names what the page
// needs, so that no page reaches the owner's class or another page's class.
// The base answers "nothing" (an owner without data-setup pages: tests).
#include <optional>
#include <string>
#include <vector>

#include "app/shell/CoordinateSettings.h"

class CChildDlg;
class CDataFileInfo;
class CInputFileSet;
class CPointSet;
struct CNetworkDescription;

// The input file sets: the Primary File page's and the Secondary File page's.
enum : int { INPUT_PRIMARY = 0, INPUT_SECONDARY = 1 };

// The file and column a data-setup page assigns to a variable, as its
// selector shows them (both empty when none).
struct CVariableSource {
    std::string file;
    std::string column;
};

class CPageOwner {
public:
    virtual ~CPageOwner() = default;

    // --- the input file sets (fileSet: INPUT_PRIMARY or INPUT_SECONDARY) ---
    // True when the variable slot (0 X, 1 Y, 2 weight, 3 intensity,
    // 4 direction, 5 distance, 6 time) of the input file set has both a file
    // and a column.
    virtual bool IsInputVariableAssigned(int fileSet, int slot) = 0;
    // The file and column of the variable slot as the page shows them now.
    virtual CVariableSource GetInputVariableSource(int fileSet, int slot) const;
    // The missing-value rule of the variable slot as the page last took it
    // from its box ("<Blank>", "0,-1", ...).
    virtual std::string GetInputMissingValues(int fileSet, int slot) const;
    // The files the page lists, in its order.
    virtual int GetInputFileCount(int fileSet) const;
    virtual const CDataFileInfo* GetInputFile(int fileSet, int index) const;
    // The input file set as the page builds it from what it shows; none
    // without files.
    virtual CInputFileSet* GetInputFileSet(int fileSet);

    // --- the reference grid ---
    // True when the Reference File page defines a grid or a file of points.
    virtual bool IsReferenceGridDefined() const;
    // The reference grid of the current settings (the owner keeps it); none
    // when it cannot be built.
    virtual CPointSet* GetReferenceGrid();

    // --- the measurement settings ---
    // The coordinate-system and data-unit indexes the data-setup pages show.
    virtual CCoordinateValues GetCoordinateValues() const;
    // True when the coordinates are spherical (longitude and latitude), so
    // that layers may also be written as KML.
    virtual bool HasSphericalCoordinates() const;
    // True when distances are measured along the street network.
    virtual bool MeasuresNetworkDistance() const;
    // The street network the Measurement Parameters page describes; none
    // without that page.
    virtual std::optional<CNetworkDescription> GetMeasurementNetwork() const;
    // True when a settings page needs that network's node ids
    // (CChildDlg::NeedsNetworkNodeIds).
    bool AnyPageNeedsNetworkNodeIds() const;

    // --- the pages ---
    // Restores and brings the main window forward and selects the page with
    // this title.
    virtual void ShowPageByTitle(const std::string& title) = 0;
    // Every settings page the owner holds, in tab-tree order (the pages of
    // an inner group where the group stands); none in the base.
    virtual std::vector<CChildDlg*> GetSettingsPages() const { return {}; }

    // The first page that implements the link (an interface two pages share
    // to reach each other without naming each other's class); none when no
    // page does.
    template <class Link> Link* FindPageLink() const
    {
        for (CChildDlg* page : GetSettingsPages())
            if (Link* link = dynamic_cast<Link*>(page))
                return link;
        return nullptr;
    }
    // Every page that implements the link, in tab-tree order.
    template <class Link> std::vector<Link*> FindPageLinks() const
    {
        std::vector<Link*> links;
        for (CChildDlg* page : GetSettingsPages())
            if (Link* link = dynamic_cast<Link*>(page))
                links.push_back(link);
        return links;
    }
};
