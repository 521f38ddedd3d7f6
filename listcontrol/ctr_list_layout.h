// The control's children as its form lays them out: places and sizes in twips (1/1440 inch),
// turned into pixels at the screen's logical resolution, so the control keeps its proportions on
// any display.
#pragma once

#include <array>
#include <string_view>

namespace zc::listcontrol {

inline constexpr int kTwipsPerInch = 1440;

inline constexpr int TwipsToPixels(int twips, int dotsPerInch) {
  return (twips * dotsPerInch + kTwipsPerInch / 2) / kTwipsPerInch;
}

struct ChildPlacement {
  std::string_view name;  // also the child's object name
  int left, top, width, height;
  std::string_view text;
  double pointSize;
};

inline constexpr int kControlWidthTwips = 8535;
inline constexpr int kControlHeightTwips = 3390;

inline constexpr ChildPlacement kFrame1 = {
    "Frame1", 0, 0, 8415, 3255, "Identified Instruments on My Computer", 8.25};
inline constexpr ChildPlacement kListView = {"lvwCtr", 120, 240, 8175, 2415, "", 8.25};
inline constexpr ChildPlacement kConnectButton = {"cmdConnect", 5040,      2760, 1215,
                                                  375,          "Connect", 9.0};
inline constexpr ChildPlacement kDisconnectButton = {"cmdDisconnect", 6600, 2760, 1215, 375,
                                                     "Disconnect",    9.0};

// Verdana first; where it is not installed (Debian ships none) DejaVu Sans, which was drawn on the
// same wide, open model, then whatever sans-serif the system offers.
inline constexpr std::array<std::string_view, 2> kFontFamilies = {"Verdana", "DejaVu Sans"};

// Report columns in order; each column's key is its heading.
inline constexpr std::array<std::string_view, 4> kColumns = {"Instrument", "Name", "Manufacturer",
                                                             "Address"};
inline constexpr int kAddressColumn = 3;
// A report column's width when nobody sets one: one inch. The address column takes what the
// other three leave, less a little room.
inline constexpr int kDefaultColumnTwips = 1440;
inline constexpr int kAddressColumnSlackTwips = 60;

inline constexpr int kMarkSize = 16;  // the two row marks, square

}  // namespace zc::listcontrol
