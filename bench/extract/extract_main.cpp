// Installs FOLDER/lorn.zip into FOLDER with the launcher's installer (staged
// extraction with every check, then the moves into place), without the
// digest comparison; the exit status tells whether it succeeded. Used by
// run.sh.
#include <cstdio>
#include <string>

#include "src/installer/PackageInstaller.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER/\n", argv[0]);
        return 2;
    }
    engine::extension::PackageInstaller installer(argv[1]);
    if (installer.installUnverified() == engine::extension::PackageInstaller::Outcome::Installed) return 0;
    std::fprintf(stderr, "%s\n", installer.reason().c_str());
    return 1;
}
