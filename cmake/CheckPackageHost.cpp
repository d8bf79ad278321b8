// Configure's check of -DLORNFELL_PACKAGE_HOST: the launcher's own host rule,
// compiled and run by CMake (try_run in the top CMakeLists) so that a studio's
// bad value fails before anything is built. Reads the value from the file
// named on the command line (any character may be in it), prints why it is
// refused and exits 1, or exits 0 when it is taken.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "src/installer/PackageHostRule.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) return 2;
    const std::string host((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string problem = engine::extension::packageHostProblem(host);
    if (problem.empty()) return 0;
    std::printf("%s", problem.c_str());
    return 1;
}
