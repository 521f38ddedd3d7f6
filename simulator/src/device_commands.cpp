/*
 * Builds the SCPI command table of the simulated counter and runs the commands found in it. Each
 * Entry pairs a header pattern with optional set and query handlers and with parameter-count
 * limits. The helpers Choice, Flag, Number and Integer build entries that read one parameter into
 * a settings field reached through a reference function, and that answer queries from the same
 * field. Device::Execute reaches the table through FindCommand, RunCommand and RunCommonCommand.
 * Find returns the first entry, in table order, that has a handler of the asked kind and whose
 * pattern matches, and it fills the numeric header suffixes that handlers read.
 */
#include "device_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zc::sim {

using scpi::Param;

namespace {
// The firmware field of the *IDN? answer.
constexpr const char* kFirmware = "1.03";
}  // namespace

namespace {

// Accepted bounds, plus the values MINimum, MAXimum and DEFault stand for. When integer is set,
// values are rounded before the bounds check.
struct Range {
  double min;
  double max;
  double def;
  bool integer = false;
};

// The functions the counter measures: the header forms that name them (after CONFigure:, in
// FUNC strings), the name FUNC? answers with, and the channels each may use. The first channel
// choice is the default and is left out of the FUNC? answer.
struct FunctionDef {
  Function id;
  std::vector<const char*> forms;
  const char* name;
  // How many channels the function measures: 1, or 2 for functions comparing two inputs.
  int arity;
  // Allowed (a, b) channel pairs, with b 0 for one-channel functions; ReadChannels and
  // FunctionName treat the first pair as the default.
  std::vector<std::pair<int, int>> channels;
  std::vector<scpi::Pattern> patterns{};  // the forms, compiled
};

const std::vector<FunctionDef>& Functions() {
  // Built once in a function-local static, so each form's pattern is compiled at the first call
  // and reused.
  static const std::vector<FunctionDef> defs = [] {
    std::vector<FunctionDef> d = {
        {Function::Frequency, {"FREQuency"}, "FREQ", 1, {{1, 0}, {2, 0}, {3, 0}}},
        {Function::Ratio, {"FREQuency:RATio"}, "FREQ:RAT", 2, {{1, 2}, {2, 1}, {1, 3}, {3, 1}}},
        {Function::Period, {"PERiod"}, "PER", 1, {{1, 0}, {2, 0}, {3, 0}}},
        {Function::RiseTime, {"RTIMe", "RISE:TIME"}, "RTIM", 1, {{1, 0}}},
        {Function::FallTime, {"FTIMe", "FALL:TIME"}, "FTIM", 1, {{1, 0}}},
        {Function::PositiveWidth, {"PWIDth"}, "PWID", 1, {{1, 0}}},
        {Function::NegativeWidth, {"NWIDth"}, "NWID", 1, {{1, 0}}},
        {Function::DutyCycle, {"DCYCle"}, "DCYC", 1, {{1, 0}}},
        {Function::TimeInterval, {"TINTerval"}, "TINT", 2, {{1, 2}}},
        {Function::Phase, {"PHASe"}, "PHAS", 2, {{1, 2}}},
        {Function::Totalize, {"TOTalize:TIMed"}, "TOT:TIM", 1, {{1, 0}, {2, 0}}},
        {Function::VoltPeakToPeak, {"VOLTage:PTPeak"}, "VOLT:PTP", 1, {{1, 0}, {2, 0}}},
        {Function::VoltMax, {"VOLTage:MAXimum"}, "VOLT:MAX", 1, {{1, 0}, {2, 0}}},
        {Function::VoltMin, {"VOLTage:MINimum"}, "VOLT:MIN", 1, {{1, 0}, {2, 0}}},
        {Function::VoltCenter, {"VOLTage:CENTer"}, "VOLT:CENT", 1, {{1, 0}, {2, 0}}},
    };
    for (FunctionDef& f : d) {
      for (const char* form : f.forms) f.patterns.emplace_back(form);
    }
    return d;
  }();
  return defs;
}

// Returns the first function with any form that matches the whole path; header suffixes are not
// needed here.
const FunctionDef* FindFunction(const std::vector<scpi::Mnemonic>& path) {
  std::vector<int> unused;
  for (const FunctionDef& f : Functions()) {
    for (const scpi::Pattern& p : f.patterns) {
      if (p.Match(path, &unused)) return &f;
    }
  }
  return nullptr;
}

const FunctionDef& DefOf(Function id) {
  for (const FunctionDef& f : Functions()) {
    if (f.id == id) return f;
  }
  // An id with no definition falls back to the first entry, the frequency function.
  return Functions().front();
}

// ---- parameter readers; each returns an error code ----

int ReadNumber(const Param& p, const Range& r, double* out) {
  // Only plain tokens are read as numbers; strings and channel lists are rejected.
  if (p.kind != Param::Kind::Token) return scpi::kIllegalParameterValue;
  double v = 0;
  // The keywords are checked before number parsing, so they select the range's own values and then
  // pass the same rounding and bounds check.
  if (scpi::MatchesMnemonic(scpi::Upper(p.text), "MINimum")) {
    v = r.min;
  } else if (scpi::MatchesMnemonic(scpi::Upper(p.text), "MAXimum")) {
    v = r.max;
  } else if (scpi::MatchesMnemonic(scpi::Upper(p.text), "DEFault")) {
    v = r.def;
  } else if (!scpi::ParseNumber(p.text, &v)) {
    return scpi::kIllegalParameterValue;
  }
  // Rounding comes before the bounds check: with bounds 3 to 15, "15.4" becomes 15 and is
  // accepted, while "15.6" becomes 16 and is rejected.
  if (r.integer) v = std::round(v);
  if (v < r.min || v > r.max) return scpi::kIllegalParameterValue;
  *out = v;
  return scpi::kNoError;
}

int ReadBool(const Param& p, bool* out) {
  if (p.kind != Param::Kind::Token) return scpi::kIllegalParameterValue;
  std::string u = scpi::Upper(p.text);
  if (u == "ON") {
    *out = true;
  } else if (u == "OFF") {
    *out = false;
  } else {
    double v = 0;
    // Any number counts: it is true when it rounds to nonzero, so 0.4 is OFF and 0.6 is ON.
    if (!scpi::ParseNumber(p.text, &v)) return scpi::kIllegalParameterValue;
    *out = std::round(v) != 0;
  }
  return scpi::kNoError;
}

int ReadChoice(const Param& p, const std::vector<const char*>& choices, int* out) {
  if (p.kind != Param::Kind::Token) return scpi::kIllegalParameterValue;
  std::string u = scpi::Upper(p.text);
  // The index of the first matching choice is stored, and queries map the stored index back
  // through the same list. A choice list's order therefore fixes the meaning of the field's
  // values.
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (scpi::MatchesMnemonic(u, choices[i])) {
      *out = static_cast<int>(i);
      return scpi::kNoError;
    }
  }
  return scpi::kIllegalParameterValue;
}

std::string Bool(bool b) {
  return b ? "1" : "0";
}

// Channels for a function from its parameters: channel lists ("(@2)", "(@1),(@2)") and, when
// `numbersAreChannels` (inside FUNC strings: "FREQ:RAT 2,1"), plain numbers. Otherwise numbers
// are the expected value and resolution CONFigure takes, which the model does not need.
int ReadChannels(const FunctionDef& f, const std::vector<Param>& params, bool numbersAreChannels,
                 int* a, int* b) {
  std::vector<int> chans;
  for (const Param& p : params) {
    if (p.kind == Param::Kind::ChannelList) {
      if (!scpi::ParseChannelList(p.text, &chans)) return scpi::kIllegalParameterValue;
    } else if (p.kind == Param::Kind::String) {
      return scpi::kIllegalParameterValue;
    } else if (numbersAreChannels) {
      double v = 0;
      // Inside FUNC strings a plain number must be a whole channel number from 0 to 9.
      if (!scpi::ParseNumber(p.text, &v) || v != std::floor(v) || v < 0 || v > 9)
        return scpi::kIllegalParameterValue;
      chans.push_back(static_cast<int>(v));
    } else {
      double unused = 0;
      // CONFigure's expected value and resolution only have to read as numbers or MIN/MAX/DEF;
      // their values are dropped.
      if (ReadNumber(p, {-1e300, 1e300, 0}, &unused)) return scpi::kIllegalParameterValue;
    }
  }
  // Without any channel given, the function's first (default) pair is used.
  if (chans.empty()) {
    *a = f.channels.front().first;
    *b = f.channels.front().second;
    return scpi::kNoError;
  }
  // The channel count must match the arity, and the pair must be listed: FREQ:RAT accepts (2,1),
  // but TINT accepts only (1,2).
  if (static_cast<int>(chans.size()) != f.arity) return scpi::kIllegalParameterValue;
  int ca = chans[0];
  int cb = f.arity == 2 ? chans[1] : 0;
  for (const auto& [x, y] : f.channels) {
    if (x == ca && y == cb) {
      *a = ca;
      *b = cb;
      return scpi::kNoError;
    }
  }
  return scpi::kIllegalParameterValue;
}

}  // namespace

// Holds the table builders and handlers. As a friend of Device it reads and writes the device's
// private fields directly.
struct Commands {
  using IntRef = std::function<int&(Call&)>;
  using BoolRef = std::function<bool&(Call&)>;
  using DoubleRef = std::function<double&(Call&)>;

  static Settings& S(Call& c) { return c.d.settings_; }
  // The header's first numeric suffix picks the input: suffix 1 is input[0].
  static ChannelSettings& In(Call& c) { return c.d.settings_.input[c.suffix.at(0) - 1]; }

  static Entry Choice(const char* pattern, std::vector<const char*> choices, IntRef ref,
                      std::function<void(Call&)> after = {}) {
    Entry e{scpi::Pattern(pattern), {}, {}};
    // Reads only params[0]; Run has already checked the parameter count against the entry's
    // limits.
    e.set = [choices, ref, after](Call& c) {
      int v = 0;
      if (int err = ReadChoice(c.params[0], choices, &v)) return err;
      ref(c) = v;
      // The after hook runs only once the value is stored, for example to switch an automatic mode
      // off.
      if (after) after(c);
      return 0;
    };
    e.query = [choices, ref](Call& c) {
      *c.answer = scpi::ShortForm(choices.at(static_cast<std::size_t>(ref(c))));
      return 0;
    };
    return e;
  }

  static Entry Flag(const char* pattern, BoolRef ref) {
    Entry e{scpi::Pattern(pattern), {}, {}};
    e.set = [ref](Call& c) {
      bool v = false;
      if (int err = ReadBool(c.params[0], &v)) return err;
      ref(c) = v;
      return 0;
    };
    e.query = [ref](Call& c) {
      *c.answer = Bool(ref(c));
      return 0;
    };
    return e;
  }

  static Entry Number(const char* pattern, Range r, DoubleRef ref,
                      std::function<double(double)> snap = {},
                      std::function<void(Call&)> after = {}) {
    Entry e{scpi::Pattern(pattern), {}, {}};
    e.set = [r, ref, snap, after](Call& c) {
      double v = 0;
      if (int err = ReadNumber(c.params[0], r, &v)) return err;
      // snap maps an accepted value onto one of the discrete settings the hardware offers before
      // it is stored.
      ref(c) = snap ? snap(v) : v;
      if (after) after(c);
      return 0;
    };
    e.query = [ref](Call& c) {
      *c.answer = scpi::FormatE(ref(c));
      return 0;
    };
    return e;
  }

  static Entry Integer(const char* pattern, Range r, IntRef ref) {
    r.integer = true;
    Entry e{scpi::Pattern(pattern), {}, {}};
    e.set = [r, ref](Call& c) {
      double v = 0;
      if (int err = ReadNumber(c.params[0], r, &v)) return err;
      // The cast loses nothing because ReadNumber has already rounded the value.
      ref(c) = static_cast<int>(v);
      return 0;
    };
    e.query = [ref](Call& c) {
      *c.answer = scpi::FormatE(ref(c));
      return 0;
    };
    return e;
  }

  static Entry Action(const char* pattern, int params, Handler set, Handler query = {}) {
    Entry e{scpi::Pattern(pattern), std::move(set), std::move(query)};
    // The set form of an Action takes exactly `params` parameters; its query limits stay at the
    // Entry defaults.
    e.setMin = e.setMax = params;
    return e;
  }

  static Entry Query(const char* pattern, Handler query) {
    // Has no set handler, so Find skips it for set commands.
    return Entry{scpi::Pattern(pattern), {}, std::move(query)};
  }

  static int Configure(Call& c, const FunctionDef& f) {
    int a = 0, b = 0;
    // Here numbers are expected value and resolution, not channels.
    if (int err = ReadChannels(f, c.params, false, &a, &b)) return err;
    c.d.SelectFunction(f.id, a, b);
    return 0;
  }

  static int SetFunction(Call& c) {
    const Param& p = c.params[0];
    scpi::Command inner;
    // The FUNC string is parsed as a command itself: "FREQ:RAT 2,1" gives path FREQ:RAT with
    // parameters 2 and 1. Queries, common commands and empty paths are rejected.
    if (scpi::ParseCommand(p.text, &inner) != scpi::kNoError || inner.common || inner.query ||
        inner.path.empty())
      return scpi::kIllegalParameterValue;
    const FunctionDef* f = FindFunction(inner.path);
    if (!f) return scpi::kIllegalParameterValue;
    int a = 0, b = 0;
    if (int err = ReadChannels(*f, inner.params, true, &a, &b)) return err;
    c.d.SelectFunction(f->id, a, b);
    return 0;
  }

  static std::string FunctionName(const Settings& s) {
    const FunctionDef& f = DefOf(s.function);
    std::string name = f.name;
    // One-channel functions compare with b 0 whatever channelB holds. Example: frequency on
    // channel 2 answers "FREQ 2" and on channel 1 just "FREQ"; ratio (2,1) answers "FREQ:RAT 2,1".
    std::pair<int, int> chans{s.channelA, f.arity == 2 ? s.channelB : 0};
    if (chans != f.channels.front()) {
      name += ' ' + std::to_string(chans.first);
      if (f.arity == 2) name += ',' + std::to_string(chans.second);
    }
    return '"' + name + '"';
  }

  // One group's arming headers, e.g. "[SENSe:]FREQuency:ARM[:STARt]:SOURce".
  static void AddArmGroup(std::vector<Entry>* t, const std::string& prefix,
                          ArmSettings Settings::*arm, std::vector<const char*> stops, bool digits) {
    const std::vector<const char*> starts = {"IMMediate", "EXTernal"};
    const std::vector<const char*> slopes = {"POSitive", "NEGative"};
    auto header = [&](const char* tail) { return prefix + tail; };
    // Turns an ArmSettings member into a reference function into this group's settings, so the
    // same code serves every group through the member pointer arm.
    auto field = [arm](auto member) {
      return [ arm, member ](Call & c) -> auto& {
        return (S(c).*arm).*member;
      };
    };
    t->push_back(
        Choice(header(":ARM[:STARt]:SOURce").c_str(), starts, field(&ArmSettings::startSource)));
    t->push_back(
        Choice(header(":ARM[:STARt]:SLOPe").c_str(), slopes, field(&ArmSettings::startSlope)));
    // Groups given no stop choices (TINT and PHAS here) get only the start source and start slope
    // headers.
    if (stops.empty()) return;
    t->push_back(
        Choice(header(":ARM:STOP:SOURce").c_str(), stops, field(&ArmSettings::stopSource)));
    t->push_back(Choice(header(":ARM:STOP:SLOPe").c_str(), slopes, field(&ArmSettings::stopSlope)));
    // The stop timer accepts 1e-3 to 1000, and DEFault is 0.1.
    t->push_back(
        Number(header(":ARM:STOP:TIMer").c_str(), {1e-3, 1000, 0.1}, field(&ArmSettings::timer)));
    // Among the groups added in Build, only frequency passes true and gets DIGits, an integer from
    // 3 to 15 that defaults to 9.
    if (digits) {
      t->push_back(
          Integer(header(":ARM:STOP:DIGits").c_str(), {3, 15, 9}, field(&ArmSettings::digits)));
    }
  }

  // Find searches the entries in the order they are added here.
  static std::vector<Entry> Build() {
    std::vector<Entry> t;

    // Function selection.
    t.push_back(Action("[SENSe:]FUNCtion[:ON]", 1, SetFunction, [](Call& c) {
      *c.answer = FunctionName(S(c));
      return 0;
    }));
    AddFunctionHeaders(&t);
    // CONFigure? gives the same answer as FUNC?.
    t.push_back(Query("CONFigure", [](Call& c) {
      *c.answer = FunctionName(S(c));
      return 0;
    }));

    // Gate and arming, one set per group.
    AddArmGroup(&t, "[SENSe:]FREQuency", &Settings::freqArm,
                {"IMMediate", "EXTernal", "TIMer", "DIGits"}, true);
    AddArmGroup(&t, "[SENSe:]TINTerval", &Settings::tintArm, {}, false);
    AddArmGroup(&t, "[SENSe:]PHASe", &Settings::phaseArm, {}, false);
    AddArmGroup(&t, "[SENSe:]TOTalize", &Settings::totArm, {"IMMediate", "EXTernal", "TIMer"},
                false);

    // Reference and voltage measurement.
    t.push_back(Choice(
        "[SENSe:]ROSCillator:SOURce", {"INTernal", "EXTernal"},
        [](Call& c) -> int& { return S(c).refSource; }, [](Call& c) { S(c).refAuto = false; }));
    t.push_back(
        Flag("[SENSe:]ROSCillator:SOURce:AUTO", [](Call& c) -> bool& { return S(c).refAuto; }));
    t.push_back(Choice("[SENSe:]VOLTage:MODE", {"SLOW", "FAST"},
                       [](Call& c) -> int& { return S(c).voltMode; }));

    // Channel inputs.
    t.push_back(Number(
        "[SENSe:]EVENt#2:LEVel[:ABSolute]", {-51.25, 51.25, 0},
        [](Call& c) -> double& { return In(c).absoluteLevel; }, {},
        [](Call& c) { In(c).autoLevel = false; }));
    t.push_back(Flag("[SENSe:]EVENt#2:LEVel[:ABSolute]:AUTO",
                     [](Call& c) -> bool& { return In(c).autoLevel; }));
    t.push_back(Number("[SENSe:]EVENt#2:LEVel:RELative", {0, 100, 50},
                       [](Call& c) -> double& { return In(c).relativeLevel; }));
    t.push_back(Choice("[SENSe:]EVENt#2:SLOPe", {"POSitive", "NEGative"},
                       [](Call& c) -> int& { return In(c).slope; }));
    t.push_back(Number("[SENSe:]EVENt#2:HYSTeresis:RELative", {0, 100, 0},
                       [](Call& c) -> double& { return In(c).hysteresis; }));
    t.push_back(
        Choice("INPut#2:COUPling", {"AC", "DC"}, [](Call& c) -> int& { return In(c).coupling; }));
    // Only two impedances and two attenuations exist; other values pick the nearer one.
    t.push_back(Number(
        "INPut#2:IMPedance", {1, 1e7, 1e6}, [](Call& c) -> double& { return In(c).impedance; },
        [](double v) { return v < 1000 ? 50.0 : 1e6; }));
    t.push_back(Number(
        "INPut#2:ATTenuation", {1, 10, 1}, [](Call& c) -> double& { return In(c).attenuation; },
        [](double v) { return v < std::sqrt(10.0) ? 1.0 : 10.0; }));
    t.push_back(
        Flag("INPut#2:FILTer[:LPASs][:STATe]", [](Call& c) -> bool& { return In(c).filter; }));

    // Limits.
    constexpr double kHuge = std::numeric_limits<double>::max();
    t.push_back(Flag("CALCulate2:LIMit[:STATe]", [](Call& c) -> bool& { return S(c).limitState; }));
    t.push_back(Number("CALCulate2:LIMit:UPPer[:DATA]", {-kHuge, kHuge, 0},
                       [](Call& c) -> double& { return S(c).limitUpper; }));
    t.push_back(Number("CALCulate2:LIMit:LOWer[:DATA]", {-kHuge, kHuge, 0},
                       [](Call& c) -> double& { return S(c).limitLower; }));
    t.push_back(Query("CALCulate2:LIMit:FAIL", [](Call& c) {
      Device& d = c.d;
      const Settings& s = d.settings_;
      *c.answer =
          Bool(d.hasReading_ && s.limitState && (d.last_ > s.limitUpper || d.last_ < s.limitLower));
      return 0;
    }));
    t.push_back(Flag("INITiate:AUTO", [](Call& c) -> bool& { return S(c).initAuto; }));

    // Math and statistics.
    t.push_back(Flag("CALCulate:MATH[:STATe]", [](Call& c) -> bool& { return S(c).mathState; }));
    // The set form takes a name and a value ("TRAC SCALE,2"); the query takes the name alone.
    Entry trace = Action(
        "TRACe", 2,
        [](Call& c) {
          int which = 0;
          if (int err = ReadChoice(c.params[0], {"SCALE", "OFFSET"}, &which)) return err;
          double v = 0;
          // DEFault gives 1 for SCALE and 0 for OFFSET.
          if (int err = ReadNumber(c.params[1], {-kHuge, kHuge, which == 0 ? 1.0 : 0.0}, &v))
            return err;
          (which == 0 ? S(c).scale : S(c).offset) = v;
          return 0;
        },
        [](Call& c) {
          int which = 0;
          if (int err = ReadChoice(c.params[0], {"SCALE", "OFFSET"}, &which)) return err;
          *c.answer = scpi::FormatE(which == 0 ? S(c).scale : S(c).offset);
          return 0;
        });
    // Makes the TRACe query take exactly its one name parameter.
    trace.queryMin = trace.queryMax = 1;
    t.push_back(trace);
    t.push_back(
        Flag("CALCulate3:AVERage[:STATe]", [](Call& c) -> bool& { return S(c).statState; }));
    t.push_back(Choice("CALCulate3:AVERage:TYPE",
                       {"MEASurement", "SDEViation", "MAXimum", "MINimum", "MEAN", "DELTa"},
                       [](Call& c) -> int& { return S(c).statType; }));
    // The count may be from 1 to 1e6 and defaults to 100; it also sets the block size in
    // TakeBlock.
    t.push_back(Integer("CALCulate3:AVERage:COUNt", {1, 1e6, 100},
                        [](Call& c) -> int& { return S(c).statCount; }));
    t.push_back(
        Flag("CALCulate3:LFILter[:STATe]", [](Call& c) -> bool& { return S(c).limitFilter; }));
    t.push_back(Flag("TRIGger:COUNt:AUTO", [](Call& c) -> bool& { return S(c).triggerCountAuto; }));

    // Run control and readings.
    t.push_back(Action("INITiate[:IMMediate]", 0, [](Call& c) {
      c.d.Initiate(c.now);
      return 0;
    }));
    t.push_back(Action(
        "INITiate:CONTinuous", 1,
        [](Call& c) {
          bool on = false;
          if (int err = ReadBool(c.params[0], &on)) return err;
          S(c).continuous = on;  // switching off lets a measurement in progress finish
          return 0;
        },
        [](Call& c) {
          *c.answer = Bool(S(c).continuous);
          return 0;
        }));
    t.push_back(Action("ABORt", 0, [](Call& c) {
      // Clearing waiting_ drops a pending measurement without completing it, so a pending *OPC
      // keeps waiting.
      c.d.waiting_ = false;  // continuous mode re-arms at once (Reconcile)
      return 0;
    }));
    t.push_back(Query("FETCh[:SCALar]", [](Call& c) {
      *c.answer = c.d.FormatReading(c.d.CurrentReading());
      return 0;
    }));
    t.push_back(Query("READ[:SCALar]", [](Call& c) {
      *c.answer = c.d.FormatReading(c.d.NewReading());
      return 0;
    }));
    t.push_back(Query("CALCulate#3:DATA", [](Call& c) {
      Device& d = c.d;
      double v = 0;
      // Suffix 3 answers the statistic. Suffix 1 applies scale and offset when math is on: reading
      // 10, scale 2, offset 1 gives 21. Any other suffix gives the plain reading.
      if (c.suffix[0] == 3) {
        v = d.Statistic();
      } else {
        v = d.CurrentReading();
        if (c.suffix[0] == 1 && d.settings_.mathState)
          v = v * d.settings_.scale + d.settings_.offset;
      }
      *c.answer = d.FormatReading(v);
      return 0;
    }));

    // System.
    t.push_back(Query("SYSTem:ERRor[:NEXT]", [](Call& c) {
      int code = 0;
      // An empty queue answers code 0, written as "+0"; reading an entry removes it.
      if (!c.d.errors_.empty()) {
        code = c.d.errors_.front();
        c.d.errors_.pop_front();
      }
      *c.answer = (code == 0 ? std::string("+0") : std::to_string(code)) + ",\"" +
                  scpi::ErrorText(code) + '"';
      return 0;
    }));
    t.push_back(Query("SYSTem:ERRor:COUNt", [](Call& c) {
      *c.answer = std::to_string(c.d.errors_.size());
      return 0;
    }));
    t.push_back(Query("SYSTem:VERSion", [](Call& c) {
      *c.answer = "1999.0";
      return 0;
    }));
    t.push_back(Choice("SYSTem:COMMunicate:SERial:CONTrol:DTR", {"OFF", "ON", "LIMit", "STANdby"},
                       [](Call& c) -> int& { return S(c).serialDtr; }));
    t.push_back(Choice("SYSTem:COMMunicate:SERial:SOURce", {"USB", "DB9"},
                       [](Call& c) -> int& { return S(c).serialSource; }));
    t.push_back(Choice("SYSTem:COMMunicate:RLSTate", {"LOCal", "REMote", "RWLock"},
                       [](Call& c) -> int& { return c.d.remoteState_; }));
    return t;
  }

  // CONFigure:<function> [<expected>[,<resolution>]][,<channels>] and MEASure:<function>?.
  static void AddFunctionHeaders(std::vector<Entry>* t) {
    // CONFigure and MEASure? take up to six parameters: expected value, resolution and channel
    // lists.
    constexpr int kMaxParams = 6;
    for (const FunctionDef& f : Functions()) {
      const FunctionDef* def = &f;
      // Every form gets its own CONF and MEAS entries, so rise time answers to both RTIM and
      // RISE:TIME.
      for (const char* form : f.forms) {
        Entry conf = Action((std::string("CONFigure[:SCALar]:") + form).c_str(), 0,
                            [def](Call& c) { return Configure(c, *def); });
        conf.setMax = kMaxParams;
        t->push_back(std::move(conf));
        Entry meas = Query((std::string("MEASure[:SCALar]:") + form).c_str(), [def](Call& c) {
          if (int err = Configure(c, *def)) return err;
          *c.answer = c.d.FormatReading(c.d.NewReading());
          return 0;
        });
        meas.queryMax = kMaxParams;
        t->push_back(std::move(meas));
      }
    }
  }

  // IEEE 488.2 common commands; they never change the header path.
  static int RunCommon(Call& c, const std::string& name, bool query) {
    Device& d = c.d;
    // Query forms and the other common commands take no parameters.
    auto noParams = [&] { return c.params.empty() ? 0 : int{scpi::kParameterNotAllowed}; };
    auto byteParam = [&](int* reg) {
      if (c.params.empty()) return int{scpi::kMissingParameter};
      if (c.params.size() > 1) return int{scpi::kParameterNotAllowed};
      double v = 0;
      // *ESE and *SRE take a whole byte from 0 to 255, with the value rounded first.
      if (int err = ReadNumber(c.params[0], {0, 255, 0, true}, &v)) return err;
      *reg = static_cast<int>(v);
      return 0;
    };
    if (query) {
      if (int err = noParams()) return err;
      if (name == "IDN") {
        *c.answer = "Zarnith,ZC4100," + d.options_.serial + "," + kFirmware;
      } else if (name == "ESR") {
        *c.answer = std::to_string(d.esr_);
        d.esr_ = 0;
      } else if (name == "OPC") {
        // Answered now, or held back by Counter until the waiting measurement completes.
        *c.answer = "1";
        // The answer is still "1"; the flag only makes the caller hold it until the measurement
        // completes. OpcMustWait is false in continuous mode, so there it is answered at once.
        if (d.OpcMustWait()) c.result->waitsForTrigger = true;
      } else if (name == "ESE") {
        *c.answer = std::to_string(d.ese_);
      } else if (name == "SRE") {
        *c.answer = std::to_string(d.sre_);
      } else if (name == "STB") {
        // MAV stays clear: the message asking has already discarded any unread answer.
        *c.answer = std::to_string(d.StatusByte(false));
      } else if (name == "TST") {
        *c.answer = "0";
      } else {
        return scpi::kUndefinedHeader;
      }
      return 0;
    }
    // These set the enable masks that StatusByte uses for its summary and service-request bits.
    if (name == "ESE") return byteParam(&d.ese_);
    if (name == "SRE") return byteParam(&d.sre_);
    if (name == "RST") {
      if (int err = noParams()) return err;
      d.Reset();
    } else if (name == "CLS") {
      if (int err = noParams()) return err;
      // The enable masks are kept; only the queue, ESR and a pending *OPC are cleared.
      d.errors_.clear();
      d.esr_ = 0;
      d.opcCommandPending_ = false;
    } else if (name == "OPC") {
      if (int err = noParams()) return err;
      // With a single run waiting for its edge, the OPC bit is deferred to CompleteMeasurement;
      // otherwise it is set now.
      if (d.OpcMustWait()) {
        d.opcCommandPending_ = true;
      } else {
        d.esr_ |= kEsrOperationComplete;
      }
    } else if (name == "WAI") {
      // *WAI only has its parameters checked, because commands already run one after another.
      return noParams();
    } else if (name == "TRG") {
      if (int err = noParams()) return err;
      // *TRG with nothing waiting is ignored and queues no error.
      d.Trigger(c.now);
    } else {
      return scpi::kUndefinedHeader;
    }
    return 0;
  }

  static const Entry* Find(const std::vector<scpi::Mnemonic>& path, bool query,
                           std::vector<int>* suffix) {
    for (const Entry& e : Table()) {
      // An entry without a handler of the asked kind is skipped, and the search goes on to later
      // entries.
      if (query ? !e.query : !e.set) continue;
      if (e.pattern.Match(path, suffix)) return &e;
    }
    return nullptr;
  }

  static int Run(const Entry& e, Call& c, bool query) {
    int n = static_cast<int>(c.params.size());
    int min = query ? e.queryMin : e.setMin;
    int max = query ? e.queryMax : e.setMax;
    // Too few parameters gives a missing-parameter error and too many a parameter-not-allowed
    // error, both before the handler runs.
    if (n < min) return scpi::kMissingParameter;
    if (n > max) return scpi::kParameterNotAllowed;
    return (query ? e.query : e.set)(c);
  }

  static const std::vector<Entry>& Table() {
    static const std::vector<Entry> table = Build();
    return table;
  }
};
// These functions let the device code reach the table; Commands itself is defined only in this
// file.
const Entry* FindCommand(const std::vector<scpi::Mnemonic>& path, bool query,
                         std::vector<int>* suffix) {
  return Commands::Find(path, query, suffix);
}

int RunCommand(const Entry& e, Call& c, bool query) {
  return Commands::Run(e, c, query);
}

int RunCommonCommand(Call& c, const std::string& name, bool query) {
  return Commands::RunCommon(c, name, query);
}

}  // namespace zc::sim
