/*
 * Supplies the answers an owner gives when it overrides nothing: empty values, zero, null or
 * false, which a page has to read as "not there". The one query with logic of its own is the
 * node-id question, answered from whatever pages GetSettingsPages returns.
 */
#include "app/shell/PageOwner.h"

#include "app/shell/ChildDlg.h"
#include "data/distance/NetworkBuild.h"

CVariableSource CPageOwner::GetInputVariableSource(int, int) const
{
    return {};
}

std::string CPageOwner::GetInputMissingValues(int, int) const
{
    return std::string();
}

int CPageOwner::GetInputFileCount(int) const
{
    return 0;
}

const CDataFileInfo* CPageOwner::GetInputFile(int, int) const
{
    return nullptr;
}

CInputFileSet* CPageOwner::GetInputFileSet(int)
{
    return nullptr;
}

bool CPageOwner::IsReferenceGridDefined() const
{
    return false;
}

CPointSet* CPageOwner::GetReferenceGrid()
{
    return nullptr;
}

CCoordinateValues CPageOwner::GetCoordinateValues() const
{
    return CCoordinateValues();
}

bool CPageOwner::HasSphericalCoordinates() const
{
    return false;
}

bool CPageOwner::MeasuresNetworkDistance() const
{
    return false;
}

std::optional<CNetworkDescription> CPageOwner::GetMeasurementNetwork() const
{
    return std::nullopt;
}

bool CPageOwner::AnyPageNeedsNetworkNodeIds() const
{
    // The first page that says yes ends the search; with the base's empty page list the answer is
    // false.
    for (const CChildDlg* page : GetSettingsPages())
        if (page->NeedsNetworkNodeIds())
            return true;
    return false;
}
