/*
 * Checks that the A1 address parser accepts and rejects the right spellings, that each column name
 * from ColumnName parses back to its number, and that R1C1 references inside formulas become
 * absolute A1 while quoted text, longer names and bracketed relative forms stay as written.
 */
#include "cell_address.h"

#include <gtest/gtest.h>

namespace zc::logserver {
namespace {

TEST(CellAddressTest, ParsesA1AddressesAndRejectsOthers) {
  struct Case {
    const char* text;
    std::optional<CellRect> want;
  };
  // A CellRect reads first row, first column, last row, last column. "c2:C11" gives {2, 3, 11, 3},
  // and the reversed "C11:C2" gives the same rect. XFD1048576 is the last cell, so XFE1 and row
  // 1048577 are each one past it.
  const Case cases[] = {
      {"F6", CellRect{6, 6, 6, 6}},
      {"$F$6", CellRect{6, 6, 6, 6}},
      {"c2:C11", CellRect{2, 3, 11, 3}},
      {"C11:C2", CellRect{2, 3, 11, 3}},
      {"XFD1048576", CellRect{1048576, 16384, 1048576, 16384}},
      {"AA10", CellRect{10, 27, 10, 27}},
      {"", std::nullopt},
      {"F", std::nullopt},
      {"6", std::nullopt},
      {"F0", std::nullopt},
      {"XFE1", std::nullopt},
      {"A1048577", std::nullopt},
      {"A1:", std::nullopt},
      {"A1 ", std::nullopt},
      {"R2C2", std::nullopt},
      {"A99999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseA1(c.text), c.want) << c.text;
  }
}

TEST(CellAddressTest, ColumnNamesRoundTrip) {
  // Each value sits where column names gain or roll a letter: 26 is Z, 27 AA, 52 AZ, 53 BA, 702
  // ZZ, 703 AAA.
  for (int col : {1, 26, 27, 52, 53, 702, 703, 16384}) {
    auto r = ParseA1(ColumnName(col) + "1");
    ASSERT_TRUE(r) << col;
    EXPECT_EQ(r->firstCol, col);
  }
  EXPECT_EQ(ColumnName(28), "AB");
}

TEST(CellAddressTest, TurnsR1C1ReferencesIntoA1AndLeavesTheRest) {
  const std::pair<const char*, const char*> cases[] = {
      {"=Min(R2C2:R101C2)", "=Min($B$2:$B$101)"},
      {"=R2C4/SUM(R2C4:R11C4)", "=$D$2/SUM($D$2:$D$11)"},
      {"=OFFSET(S1!R2C1,S1!CtrCount-S1!CtrPoints,1,S1!CtrPoints,1)",
       "=OFFSET(S1!$A$2,S1!CtrCount-S1!CtrPoints,1,S1!CtrPoints,1)"},
      {"=S1!CtrPoints<=S1!CtrCount", "=S1!CtrPoints<=S1!CtrCount"},
      {"=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B101),0),C2:OFFSET(C1,9,0))",
       "=FREQUENCY(B2:OFFSET(B1,COUNT(B2:B101),0),C2:OFFSET(C1,9,0))"},
      {"=\"R2C2\"&R1C1", "=\"R2C2\"&$A$1"},
      {"=XR2C2+R2C2X", "=XR2C2+R2C2X"},
      {"=R[1]C[1]", "=R[1]C[1]"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(R1C1ToA1(in), want) << in;
}

}  // namespace
}  // namespace zc::logserver
