#pragma once
// Which routine class a page's choices start.
#include <string>

// Row 44: the risk-adjusted clustering class or the plain one.
std::string SelectClusterClass(bool riskAdjusted);
