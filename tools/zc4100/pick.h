// zc4100 pick: a window that lists the counters found and lets the user connect one; the
// connected resource name goes to standard output, so a shell script can ask for a counter.
#pragma once

#include <string>
#include <vector>

namespace zc::tool {

// argv0 names the program for the window system; args are the words after "pick". Returns the
// exit code: 0 a counter was chosen, 1 none (Cancel, or no display), 2 a wrong command line.
int Pick(const char* argv0, const std::vector<std::string>& args);

}  // namespace zc::tool
