// The worksheet charts' definitions: the named cells and formulas the strip chart and the
// histogram are drawn from. The chart objects themselves are made on a run's first reading and
// its scroll bars set at its end (logging.h).
#pragma once

#include "logging_state.h"

namespace zc::logserver {

// Names the settings cells of chart kind s.m_AddChart on s.m_ExcelSheet and writes the formulas
// the charts are computed from; reads s.m_NumPoints from the sheet. Kinds other than 1, 2 and 3
// define nothing. A spreadsheet failure or unusable settings cell throws (OfficeError or
// AutomationError) with what was defined so far left in place.
void DefineChartCells(LoggingState& s);

// A sheet name as formulas must spell it: quoted when it holds anything but letters, digits,
// underscores and points, or begins with a digit.
std::string FormulaSheetName(const std::string& name);

}  // namespace zc::logserver
