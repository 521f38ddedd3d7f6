// The charts that accompany a run. They join the run here; until they are set up a run logs its
// readings without them.
#include "logging.h"

namespace zc::logserver {

void CreateStripChart() {}
void CreateHistogramChart() {}
void SetupScrollBars(Long /*row*/) {}

}  // namespace zc::logserver
