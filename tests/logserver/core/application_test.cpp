// The interface's shape, object creation and the shared state, and the logging options the
// add-in sets before a run (with their automation errors).
#include "application.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>
#include <string>

#include "interface_table.h"
#include "server_fixture.h"

namespace zc::logserver {
namespace {

using cellfeed::Application;

TEST(InterfaceTableTest, MembersInInterfaceOrderWithTheirIds) {
  const auto& t = kApplicationInterface;
  // Properties 0 and 2 to 13, then the write-only SetApp, then the methods from 3 up.
  std::size_t i = 0;
  for (; t[i].kind == MemberKind::kProperty; ++i) {
    EXPECT_EQ(t[i].dispid, kPropertyDispidBase + (i == 0 ? 0 : i + 1)) << t[i].name;
  }
  EXPECT_EQ(i, 13u);
  EXPECT_EQ(t[i].name, "SetApp");
  EXPECT_EQ(t[i].kind, MemberKind::kWriteOnlyProp);
  EXPECT_EQ(t[i].dispid, kSetAppDispid);
  for (std::size_t m = 0; ++i < t.size(); ++m) {
    EXPECT_EQ(t[i].kind, MemberKind::kMethod) << t[i].name;
    EXPECT_EQ(t[i].dispid, kFirstMethodDispid + m) << t[i].name;
  }
  EXPECT_EQ(t.back().dispid, 0x6003001Cu);
  EXPECT_EQ(t[1].name, "m_DevCount");
  EXPECT_EQ(t[14].name, "StartTimer");
  EXPECT_EQ(t.back().name, "RMClose");
  std::set<std::string_view> names;
  for (const auto& m : t) EXPECT_TRUE(names.insert(m.name).second) << m.name;
  ASSERT_NE(FindInterfaceMember("SetTerimnatingUpon"), nullptr);
  EXPECT_EQ(FindInterfaceMember("SetTerimnatingUpon")->dispid, 0x60030013u);
  EXPECT_EQ(FindInterfaceMember("SetTerminatingUpon"), nullptr);
}

class ApplicationTest : public testing::ServerTest {};

TEST_F(ApplicationTest, CreationResetsTheSharedFieldsForEveryObject) {
  Application first(Ports());
  LoggingState& s = SharedLoggingState();
  s.m_Running = kTrue;
  s.m_Language = "Chinese(Simplify)";
  s.m_BarName = "Other";
  s.m_Row = 7;
  Application second(Ports());
  EXPECT_EQ(s.m_Running, kFalse);
  EXPECT_EQ(s.m_Language, "English(U.S)");
  EXPECT_EQ(s.m_BarName, "Zarnith ZC4100 Tallyway");
  EXPECT_EQ(s.m_Row, 7);  // only those three
  EXPECT_EQ(first.m_DevCount, 0);
  EXPECT_EQ(s.m_Reply.size(), 200u);
}

TEST_F(ApplicationTest, VariantMethodsReturnEmpty) {
  Application app(Ports());
  EXPECT_TRUE(app.SetBegin(2).IsEmpty());
  EXPECT_TRUE(app.SetWorkbooksName("Book1").IsEmpty());
  EXPECT_TRUE(app.SetNumberOfReading(3).IsEmpty());
  EXPECT_TRUE(app.SetTerimnatingUpon(1).IsEmpty());
  EXPECT_TRUE(app.SetAtTime("2026/01/02 03:04:05").IsEmpty());
  const LoggingState& s = SharedLoggingState();
  EXPECT_EQ(s.m_Begin, 2);
  EXPECT_EQ(s.m_WorkbookName, "Book1");
  EXPECT_EQ(s.m_ReadPoints, 3);
  EXPECT_EQ(s.m_Terminating, 1);
}

struct StopTimeCase {
  const char* h;
  const char* n;
  const char* s;
  Long interval;
  Long terminating;
  std::optional<int> error;  // automation error number
  Integer stopCount;         // expected m_StopCount (old value 77 kept on error or mode != 2)
};

TEST_F(ApplicationTest, StopTimeDerivesTheReadingCount) {
  const StopTimeCase cases[] = {
      {"1", "0", "0", 200, 2, std::nullopt, 18000},
      {"0", "1", "30", 1000, 2, std::nullopt, 90},
      {"0", "0", "5", 300, 2, std::nullopt, 17},  // 16.67 rounds to 17
      {"0", "0", "5", 2000, 2, std::nullopt, 2},  // 2.5 rounds half to even
      {"0", "0", "7", 2000, 2, std::nullopt, 4},  // 3.5 too
      {"1", "0", "0", 100, 2, 6, 77},             // 36000 readings do not fit
      {"10", "0", "0", 1000, 2, 6, 77},           // 36000 s overflows 16 bits on the way
      {"9", "6", "8", 1000, 2, 6, 77},            // 32400 + 360 + 8 = 32768
      {"9", "6", "7", 1000, 2, std::nullopt, 32767},
      {"0", "0", "1", 0, 2, 11, 77},
      {"10", "0", "0", 1000, 1, std::nullopt, 77},     // not derived outside mode 2
      {"1.5", "0", "0", 1000, 2, std::nullopt, 7200},  // 1.5 h rounds to 2 h
      {"x", "0", "0", 1000, 2, 13, 77},
      {"", "0", "0", 1000, 2, 13, 77},
      {"40000", "0", "0", 1000, 1, 6, 77},  // the text itself does not fit an Integer
  };
  for (const StopTimeCase& c : cases) {
    SCOPED_TRACE(std::string(c.h) + ":" + c.n + ":" + c.s + " every " + std::to_string(c.interval));
    Application app(Ports());
    LoggingState& s = SharedLoggingState();
    s.m_StopCount = 77;
    app.SetTerimnatingUpon(c.terminating);
    std::optional<int> error;
    try {
      app.SetStopTime(c.h, c.n, c.s, c.interval);
    } catch (const AutomationError& e) {
      error = e.number();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s.m_StopCount, c.stopCount);
  }
}

TEST_F(ApplicationTest, StopTimeFieldsKeepTheirNewValuesOnOverflow) {
  Application app(Ports());
  app.SetTerimnatingUpon(2);
  EXPECT_THROW(app.SetStopTime("10", "20", "30", 1000), AutomationError);
  const LoggingState& s = SharedLoggingState();
  EXPECT_EQ(s.m_StopHH, 10);
  EXPECT_EQ(s.m_StopNN, 20);
  EXPECT_EQ(s.m_StopSS, 30);
}

TEST_F(ApplicationTest, AtTimeTakesDatesAndRefusesOtherText) {
  struct Case {
    const char* text;
    std::optional<double> date;  // nullopt: type mismatch
  };
  const double noon = 0.5;
  const Case cases[] = {
      {"1899/12/30 12:00:00", noon},
      {"1900-01-01", 2.0},
      {"2026/12/12 06:00:00", 46368.25},
      {"2026/12/12 6:00 PM", 46368.75},
      {"2024/02/29 00:00:00", 45351.0},
      {"18:00:00", 0.75},  // a time alone falls on day 0
      {"1899/12/29 06:00:00", -1.25},
      {"2023/02/29 00:00:00", std::nullopt},
      {"2026/13/01", std::nullopt},
      {"2026/12/12 24:00:00", std::nullopt},
      {"tomorrow", std::nullopt},
      {"", std::nullopt},
      {"2026/12/12 10:00:00 xyz", std::nullopt},
  };
  Application app(Ports());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SharedLoggingState().m_AtTime = Date{-99};
    if (c.date) {
      app.SetAtTime(c.text);
      EXPECT_NEAR(SharedLoggingState().m_AtTime.days, *c.date, 1e-9);
    } else {
      try {
        app.SetAtTime(c.text);
        ADD_FAILURE() << "accepted";
      } catch (const AutomationError& e) {
        EXPECT_EQ(e.number(), 13);
        EXPECT_EQ(e.hresult(), 0x80020005u);
      }
      EXPECT_EQ(SharedLoggingState().m_AtTime.days, -99);
    }
  }
}

TEST(ConversionTest, WholeNumbersRoundHalfToEvenAndOverflow) {
  struct Case {
    const char* text;
    std::optional<int> value;
    int error;
  };
  const Case cases[] = {
      {"2.5", 2, 0},      {"3.5", 4, 0},     {"-2.5", -2, 0},     {" 12 ", 12, 0},
      {"+7", 7, 0},       {"1e2", 100, 0},   {"32767", 32767, 0}, {"-32768", -32768, 0},
      {"32767.5", {}, 6}, {"-32769", {}, 6}, {"1e400", {}, 6},    {"12abc", {}, 13},
      {"abc", {}, 13},    {"", {}, 13},      {"nan", {}, 13},     {"- 1", {}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      EXPECT_EQ(TextToInteger(c.text), *c.value);
      EXPECT_EQ(c.error, 0);
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), c.error);
    }
  }
}

// Logging needs the spreadsheet: without SetApp, StartTimer says so instead of failing later.
TEST_F(ApplicationTest, StartingWithoutASpreadsheetIsAClearError) {
  Application app(Ports());
  app.m_wkSesn = 1234;
  EXPECT_THROW(app.StartTimer(250, 0), OfficeError);
  EXPECT_EQ(SharedLoggingState().m_TimerID, 0);  // no timer left behind
}

}  // namespace
}  // namespace zc::logserver
