// zc4100 log: the logging server run from a terminal, with the workbook in memory.
#pragma once

#include <string>
#include <vector>

namespace zc::tool {

// The arguments after "log"; returns the exit code.
int Log(const std::vector<std::string>& args);

}  // namespace zc::tool
