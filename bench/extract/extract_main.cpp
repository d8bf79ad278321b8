// Unpacks one archive into one folder with the launcher's extractor; the exit
// status tells whether it succeeded. Used by run.sh.
#include <cstdio>
#include <string>

#include "src/installer/PackageExtractor.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE FOLDER/\n", argv[0]);
        return 2;
    }
    std::string folder = argv[2];
    if (folder.back() != '/') folder += '/';
    return engine::extension::PackageExtractor(argv[1], folder).run() ? 0 : 1;
}
