#pragma once
#include <QString>

namespace vx {
// The program's own directory: the folder of its executable, without a trailing separator.
QString program_directory();
}  // namespace vx
