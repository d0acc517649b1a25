#pragma once
// The lines the regression, discrete-choice and trip-generation routines end
// with when they cannot run: the error banner with the reasons under it, or a
// refusal of their settings; and the report styles of their time lines.
#include <string>
#include <vector>

#include "app/calc/ReportWriter.h"

class CCalcThread;

// The banner ("--- ERROR MESSAGE ---") and the lines under it, shown at once.
void ReportErrorBanner(CCalcThread& routine, const std::vector<std::string>& lines);
// An empty line and "    Error! " with the message, shown at once.
void ReportRefusal(CCalcThread& routine, const std::string& message);

// " Start time.........: " as the label of a dotted row with the dots up to
// width, one blank before the label, none before the dots and the given
// blanks after the colon.
CReportStyle TimeLineStyle(int width, const char* afterColon = " ", const char* indent = " ");
