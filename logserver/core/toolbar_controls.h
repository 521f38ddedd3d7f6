// The add-in's command bar: each control's macro and tooltip, in control order. SetApp writes
// them to the bar; the office's toolbar starts out with the same values, as the add-in saved it.
#pragma once

#include <string>

namespace zc::logserver {

inline constexpr const char* kToolbarName = "Zarnith ZC4100 Tallyway";

struct ToolbarControl {
  const char* onAction;
  const char* toolTip;  // nullptr: "About " and the bar's name
};

inline constexpr ToolbarControl kToolbar[] = {
    {"CTRAbout", nullptr},
    {"CTRConnect", "Connect to Device"},
    {"CTRFiles", "File Access"},
    {"CTRFuncs", "Set up Instrument"},
    {"CTRMeas", "Get Single Reading"},
    {"CTRChart", "Logging Charts"},
    {"CTRTimerStart", "START"},
    {"CTRTimerPause", "PAUSE"},
    {"CTRTimerStop", "STOP"},
};

inline std::string ToolbarToolTip(int index, const std::string& barName) {
  const char* tip = kToolbar[index].toolTip;
  return tip ? std::string(tip) : "About " + barName;
}

}  // namespace zc::logserver
