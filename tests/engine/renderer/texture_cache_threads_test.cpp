// The texture cache's loader thread with the main thread ticking, cancelling
// and stopping it at the same time. No GL: every file here fails to decode
// (truncated or not a picture), so results never become textures, while the
// loader still makes images on its thread and hands them over. Also run under
// ThreadSanitizer.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

namespace engine {
namespace {

class TextureCacheThreads : public ::testing::Test {
protected:
    void SetUp() override {
        imagetest::ImageFactory make(tmp_.folder());
        std::string png =
            testsupport::readFile(make.convert("big.png", "-size 64x64 gradient:red-blue", "PNG32"));
        for (int i = 0; i < kFiles; ++i) {
            // Cut at different places, so the loader fails at different depths.
            std::size_t cut = png.size() * (i + 1) / (kFiles + 1);
            testsupport::writeFile(tmp_.file("cut" + std::to_string(i) + ".png"), png.substr(0, cut));
        }
        testsupport::writeFile(tmp_.file("text.png"), "not a picture at all");
        FileUtils::instance()->setSearchPaths({tmp_.folder()});
    }

    void TearDown() override { FileUtils::instance()->setSearchPaths({}); }

    static constexpr int kFiles = 8;
    testsupport::TempDir tmp_{"lornfell-cache-threads"};
    RefPtr<Scheduler> scheduler_ = RefPtr<Scheduler>::adopt(new Scheduler());
};

TEST_F(TextureCacheThreads, ManyRequestsWithCancellationAndRestarts) {
    auto cache = RefPtr<TextureCache>::adopt(new TextureCache(scheduler_.get()));
    constexpr int kRounds = 4;
    int answered = 0, cancelledAnswered = 0, expected = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kFiles; ++i) {
            std::string key = "k" + std::to_string(i % 3);
            bool cancel = key == "k1";
            cache->addImageInBackground(
                "cut" + std::to_string(i) + ".png",
                [&, cancel](Texture2D* texture) {
                    EXPECT_EQ(texture, nullptr);
                    ++(cancel ? cancelledAnswered : answered);
                },
                key);
            if (!cancel) ++expected;
        }
        cache->addImageInBackground("text.png", [&](Texture2D* texture) {
            EXPECT_EQ(texture, nullptr);
            ++answered;
        });
        ++expected;
        cache->cancelImageCallback("k1");

        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (answered < expected && std::chrono::steady_clock::now() < deadline) {
            scheduler_->tick(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(answered, expected);
        // Stop between rounds; the next round starts a new loader.
        if (round % 2 == 1) cache->stopLoader();
    }
    EXPECT_EQ(cancelledAnswered, 0);
    EXPECT_EQ(cache->getTextureCount(), 0u);
}

// Requests still queued or being decoded when the cache goes: the loader is
// joined, the decoded images are released, and no callback runs.
TEST_F(TextureCacheThreads, DestroyedWithRequestsInFlight) {
    bool called = false;
    {
        auto cache = RefPtr<TextureCache>::adopt(new TextureCache(scheduler_.get()));
        for (int i = 0; i < kFiles; ++i)
            cache->addImageInBackground("cut" + std::to_string(i) + ".png",
                                        [&](Texture2D*) { called = true; });
        scheduler_->tick(1.0f / 60);
        cache->cancelAllImageCallbacks();
    }
    scheduler_->tick(1.0f / 60);
    EXPECT_FALSE(called);

    // The same with stopLoader first, as the director does at shut-down.
    auto cache = RefPtr<TextureCache>::adopt(new TextureCache(scheduler_.get()));
    for (int i = 0; i < kFiles; ++i) cache->addImageInBackground("cut" + std::to_string(i) + ".png", nullptr);
    cache->stopLoader();
    cache.reset();
    scheduler_->tick(1.0f / 60);
}

}  // namespace
}  // namespace engine
