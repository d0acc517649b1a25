#pragma once
// Which routine class a page's choices start.

// Row 44: the plain hierarchical clustering or the risk-adjusted one.
enum class ClusterMethod { Plain, RiskAdjusted };

ClusterMethod SelectClusterMethod(bool riskAdjusted);
