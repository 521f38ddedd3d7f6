// The timed logging engine: the procedures the timer ticks run, shared by the application
// object's StartTimer / PauseTimer / Stop_Pause / StopTimer and by the chart procedures. All of
// them work on the shared LoggingState and run on the spreadsheet's thread.
#pragma once

#include <optional>
#include <string>

#include "logging_state.h"

namespace zc::logserver {

// The add-in's command bar states during a run: controls 1 to 9 by their 1-based position.
enum class BarState { kStart, kPause, kResume, kStop };
void ApplyBarState(BarState state);

// The value a reading reply carries: its first comma taken as the decimal point, then the
// leading number (blanks skipped, an exponent with E or D read too, 0 when there is none).
// A number too large for a Double is an overflow error.
double ReadingValue(std::string reply);

// One tick's work: fetch a reading, write it at m_Row, update the counts, maybe stop.
void TakeReading();
void UpdateCountCells();
void CheckStopCondition();
// Ends the run from any state. Every step runs even when a spreadsheet call fails; the first
// such failure is then thrown (as OfficeError) once the run is fully stopped.
void StopLogging();
// The same, giving the first spreadsheet failure back instead of throwing it.
std::optional<std::string> StopLoggingSteps();
void RearmTimer(const TimerCallback& callback);

// Timer callbacks by start mode: 1 immediately, 2 at m_AtTime, 3 on external trigger. A failure
// inside a tick never leaves the callback: it stops logging and says why in a message box.
void OnTickImmediate(TimerId id);
void OnTickAtTime(TimerId id);
void OnTickExtTrigger(TimerId id);

// The charts that accompany a run, as AddChart chose them (charts.cpp).
void CreateStripChart();
void CreateHistogramChart();
void SetupScrollBars(Long row);

}  // namespace zc::logserver
