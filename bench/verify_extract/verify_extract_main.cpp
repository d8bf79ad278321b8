// Runs the package manager's verify-and-extract on <folder>/lorn.zip with the
// expected digest given on the command line, the way the launcher does: the
// extraction thread works while this (main) thread ticks the scheduler,
// which delivers the outcome. Exits 0 when the package was extracted.
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/2d/Director.h"
#include "engine/base/Scheduler.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/QNAssetsManager.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER SHA256\n", argv[0]);
        return 2;
    }
    auto digest = engine::extension::PackageSettings::parseDigest(argv[2]);
    if (!digest) return 2;
    int result = -1;
    auto* manager = engine::extension::QNAssetsManager::create(
        engine::extension::PackageSettings(), argv[1],
        [&](engine::extension::FailureCode code) { result = static_cast<int>(code); }, {},
        [&]() { result = 0; });
    manager->setExpectedDigest(digest);
    manager->startExtraction();
    engine::Scheduler* scheduler = engine::Director::instance()->getScheduler();
    while (result < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        scheduler->tick(0.001f);
    }
    manager->release();
    return result;
}
