#pragma once
// The Reference File page's record (app/setup/ReferenceFilePage.h).
#include <utility>

#include "app/calc/SettingsFields.h"
#include "data/BearingOrigin.h"

// Where the reference grid comes from: "External File" or "Create Grid".
enum class ReferenceSource : int { ExternalFile = 0, GeneratedGrid = 1 };
// Its values, first to last.
constexpr std::pair<ReferenceSource, ReferenceSource> ChoicesOf(ReferenceSource)
{
    return {ReferenceSource::ExternalFile, ReferenceSource::GeneratedGrid};
}
// How a generated grid is sized: "By cell spacing" or "By number of
// columns".
enum class CellSpecification : int { BySpacing = 0, ByColumns = 1 };
// Its values, first to last.
constexpr std::pair<CellSpecification, CellSpecification> ChoicesOf(CellSpecification)
{
    return {CellSpecification::BySpacing, CellSpecification::ByColumns};
}

// The page's settings (the reference grid's source, corners, cells, file
// counts and origin), each once in its field table with its key and control.
struct CReferenceFileSettings {
    ReferenceSource m_nInputSource = ReferenceSource::GeneratedGrid;
    double m_dLowerLeftX = 0.0, m_dLowerLeftY = 0.0;
    double m_dUpperRightX = 0.0, m_dUpperRightY = 0.0;
    CellSpecification m_nCellSpec = CellSpecification::ByColumns;
    double m_dCellSpacing = 1.0;
    unsigned m_nColumns = 100;
    bool m_bFileIsGrid = false;
    unsigned m_nFilePoints = 0;
    unsigned m_nFileColumns = 0;
    unsigned m_nFileRows = 0;
    double m_dOriginX = 0.0, m_dOriginY = 0.0;
    BearingOrigin m_nOriginOption = BearingOrigin::LowerLeft;

    // Every option, in the order of the parameter files. The counts are
    // unsigned: read as numbers of at least 0 and exchanged by the page as
    // unsigned (their rows exchange nothing themselves).
    static const CFieldTable<CReferenceFileSettings>& Fields();
};
