// Installs FOLDER/lorn.zip into FOLDER with the launcher's installer (staged
// extraction with every check, then the moves into place), without the
// digest comparison; the exit status tells whether it succeeded. WORKERS,
// when given, is how many threads inflate (default: one per core). Used by
// run.sh.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "src/installer/PackageInstaller.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER/ [WORKERS]\n", argv[0]);
        return 2;
    }
    engine::extension::PackageInstaller installer(argv[1]);
    if (argc == 3) {
        char* end = nullptr;
        const unsigned long workers = std::strtoul(argv[2], &end, 10);
        if (*argv[2] == '\0' || *end != '\0' || workers == 0 || workers > 64) {
            std::fprintf(stderr, "WORKERS must be a number from 1 to 64, not \"%s\"\n", argv[2]);
            return 2;
        }
        installer.setExtractionWorkers(static_cast<unsigned>(workers));
    }
    if (installer.installUnverified() == engine::extension::PackageInstaller::Outcome::Installed) return 0;
    std::fprintf(stderr, "%s\n", installer.reason().c_str());
    return 1;
}
