/*
 * Tells whether a variable is assigned and reads the declared files into a point set; both
 * functions accept a null set.
 */
#include "app/setup/InputData.h"

#include "data/formats/InputFileSet.h"
#include "data/PointSet.h"

bool InputVariableAssigned(const CInputFileSet* files, int slot)
{
    if (!files)
        return false;
    // File 0 with column -1, for example, counts as unassigned.
    int file = -1, column = -1;
    if (!files->GetVariable(slot, file, column))
        return false;
    return file >= 0 && column >= 0;
}

std::unique_ptr<CPointSet> BuildInputPointSet(const CInputFileSet* files, int coordinateCode, int distanceType, int dataUnit, int timeUnit,
                                              CNetworkDistanceSource* network)
{
    if (!files)
        return nullptr;
    CMultiFileSource source(*files, coordinateCode, distanceType, dataUnit, timeUnit);
    // Set before CPointSet is constructed from the source.
    source.m_network = network;
    return std::make_unique<CPointSet>(source);
}
