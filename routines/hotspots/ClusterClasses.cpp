/*
 * Maps the risk-adjustment flag onto one of two clustering methods.
 */
#include "routines/hotspots/ClusterClasses.h"

ClusterMethod SelectClusterMethod(bool riskAdjusted)
{
    return riskAdjusted ? ClusterMethod::RiskAdjusted : ClusterMethod::Plain;
}
