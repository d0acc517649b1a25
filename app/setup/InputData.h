#pragma once
// The main dialog's reading of the data-setup pages' input file sets.
#include <memory>

class CInputFileSet;
class CNetworkDistanceSource;
class CPointSet;

// True when the variable slot (0 X .. 6 time) of the set has a file and a column.
bool InputVariableAssigned(const CInputFileSet* files, int slot);
// The point set of the declared input, read through a multi-file source with
// the given codes (measured through the network with the network distance
// type); none without a set. Reading errors raise exceptions.
std::unique_ptr<CPointSet> BuildInputPointSet(const CInputFileSet* files, int coordinateCode, int distanceType, int dataUnit, int timeUnit,
                                              CNetworkDistanceSource* network = nullptr);
