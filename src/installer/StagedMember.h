#pragma once

#include <string>

#include "src/installer/ZipMemberStream.h"

namespace engine::extension {

// A member that the extraction during the download wrote into the staging
// folder, as its local header described it. The central directory, read once
// the download is complete, must describe the very same member before the
// staged file may be installed.
struct StagedMember {
    std::string name;  // as recorded
    std::string path;  // on disk, below the staging folder
    bool folder = false;
    ZipMemberRecord record;  // localOffset: where its local header starts
};

}  // namespace engine::extension
