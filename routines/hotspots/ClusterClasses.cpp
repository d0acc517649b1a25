#include "routines/hotspots/ClusterClasses.h"

std::string SelectClusterClass(bool riskAdjusted)
{
    return riskAdjusted ? "CCalcClusterRNNH" : "CCalcClusterNNH";
}
