#pragma once

#include <sys/stat.h>

#include "engine/platform/FileStatus.h"

namespace engine {

// The portable form of what stat(2) and its relatives fill in.
FileStatus statusFromStat(const struct stat& info);

}  // namespace engine
