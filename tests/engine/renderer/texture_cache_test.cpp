// The texture cache against a real GL context: keys by full path, failures
// that cache nothing, the white picture, nine-patch borders, and background
// loading delivered through scheduler ticks.
#include <chrono>
#include <string>
#include <thread>

#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/image/DecodedImage.h"
#include "tests/engine/renderer/ImageTestFiles.h"
#include "tests/engine/renderer/TextureTestContext.h"
#include "tests/support/FileHelpers.h"

namespace engine {
namespace {

using imagetest::ImageFactory;
using imagetest::LogCapture;

// One cache on one scheduler loads pictures written to a temporary folder, and the tests check
// which name or key leads to which texture and what the table holds afterwards. addImage answers
// at once with a texture or null. addImageInBackground answers through a callback, either before
// it returns, for a cached or missing file, or during a later scheduler tick, which is why tests
// of real loads wait in tickUntil.
class TextureCacheTest : public texturetest::TextureTest {
protected:
    // The order matters: the cache was built on the scheduler and holds textures of the GL
    // context, so it goes first, then the scheduler, and the base class's teardown comes last.
    void TearDown() override {
        cache_.reset();
        scheduler_.reset();
        TextureTest::TearDown();
    }

    // Ticks the scheduler (as the director does each frame) until done() or 10 s.
    template <class Done>
    bool tickUntil(Done done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // done() is asked before the clock, so a condition that already holds succeeds without a
        // tick. Running out of time returns false instead of hanging the test.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            scheduler_->tick(1.0f / 60);
            // Gives the loader thread time to work between ticks.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    ImageFactory make_{tmp_.folder()};
    RefPtr<Scheduler> scheduler_ = RefPtr<Scheduler>::adopt(new Scheduler());
    // Must stay declared after scheduler_, since members are built in declaration order and this
    // one needs the scheduler's pointer.
    RefPtr<TextureCache> cache_ = RefPtr<TextureCache>::adopt(new TextureCache(scheduler_.get()));
};

TEST_F(TextureCacheTest, OneFullPathIsOneTexture) {
    std::filesystem::create_directories(tmp_.file("a"));
    make_.rgbaPng("a/pic.png");
    // "pic.png" is not in the first search path but is in the second.
    FileUtils::instance()->setSearchPaths({tmp_.folder(), tmp_.folder() + "a/"});
    const std::string fullPath = tmp_.folder() + "a/pic.png";

    Texture2D* first = cache_->addImage("a/pic.png");
    ASSERT_NE(first, nullptr);
    // The first search folder has no pic.png, so the name resolves to a/pic.png in the second, the
    // same full path as before.
    EXPECT_EQ(cache_->addImage("pic.png"), first);
    EXPECT_EQ(cache_->addImage(fullPath), first);
    EXPECT_EQ(cache_->getTextureCount(), 1u);
    EXPECT_EQ(first->getReferenceCount(), 1u) << "the table holds the only reference";
    EXPECT_EQ(cache_->getDescription(), "<TextureCache | Number of textures = 1>");
    EXPECT_NE(cache_->cacheReport().find("\"" + fullPath + "\""), std::string::npos);

    EXPECT_EQ(cache_->textureForKey(fullPath), first);
    EXPECT_EQ(cache_->textureForKey("pic.png"), first) << "found through its full path";
    EXPECT_EQ(cache_->textureForKey("other.png"), nullptr);
    EXPECT_TRUE(cache_->removeTexture("pic.png"));
    EXPECT_EQ(cache_->getTextureCount(), 0u);
    // The entry is already gone, so a second removal reports false.
    EXPECT_FALSE(cache_->removeTexture("pic.png"));

    // Loaded again so that removeAllTextures has an entry to drop.
    cache_->addImage("pic.png");
    cache_->removeAllTextures();
    EXPECT_EQ(cache_->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, FailuresCacheNothing) {
    std::string png = testsupport::readFile(make_.rgbaPng());
    // Half of a valid PNG: the file exists and starts correctly, so it fails while decoding and
    // not while being looked up.
    testsupport::writeFile(tmp_.file("cut.png"), png.substr(0, png.size() / 2));
    const int sideLimit = image::pictureSideLimit();
    // One pixel wider than allowed and one pixel high. With widest.png, exactly at the limit, it
    // tests both sides of the boundary.
    make_.widePng("huge.png", sideLimit + 1);
    make_.widePng("widest.png", sideLimit);

    LogCapture log;
    EXPECT_EQ(cache_->addImage("cut.png"), nullptr);
    EXPECT_TRUE(log.contains(tmp_.file("cut.png") + ": PNG decoding failed: pngReaderCallback failed"))
        << log.text();
    EXPECT_EQ(cache_->addImage("huge.png"), nullptr);
    EXPECT_TRUE(log.contains(tmp_.file("huge.png") + ": picture of " + std::to_string(sideLimit + 1) +
                             " x 1 pixels is too large to show"))
        << log.text();
    EXPECT_EQ(cache_->addImage("missing.png"), nullptr);
    // Three different failures, in decoding, size and lookup, and none left an entry behind.
    EXPECT_EQ(cache_->getTextureCount(), 0u);
    // Exactly the maximum is fine.
    Texture2D* widest = cache_->addImage("widest.png");
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(widest->getPixelsWide(), sideLimit);
    // Emptied first, so that the count of 0 below shows the null image added nothing.
    cache_->removeAllTextures();
    EXPECT_EQ(cache_->addImage(nullptr, "key"), nullptr);
    EXPECT_EQ(cache_->getTextureCount(), 0u);
}

TEST_F(TextureCacheTest, WhiteImageAndNinePatchBorders) {
    Texture2D* white = cache_->getWhiteTexture();
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(cache_->getWhiteTexture(), white);
    EXPECT_EQ(cache_->textureForKey(TextureCache::kWhiteImageKey), white);
    EXPECT_EQ(white->getPixelsWide(), 2);
    // 2 x 2 pixels of 4 bytes make 16 bytes, all 255: opaque white.
    EXPECT_EQ(readBack(white), std::vector<uint8_t>(16, 255));

    // Keys of addImage(image, key) are taken as given.
    auto image = RefPtr<Image>::adopt(new Image());
    // Despite its name, this has finished when it returns: the image is used right away.
    ASSERT_TRUE(image->initFromImageFileAsync(make_.rgbPng()));
    Texture2D* keyed = cache_->addImage(image.get(), "some key");
    ASSERT_NE(keyed, nullptr);
    // A key already in the table gives back the existing texture.
    EXPECT_EQ(cache_->addImage(image.get(), "some key"), keyed);

    // 7 x 6 with its border: stretch columns 2..3 and row 2 of the 5 x 4 inside.
    make_.convert("button.9.png",
                  "-size 7x6 xc:none -fill red -draw 'rectangle 1,1 5,4' -fill black "
                  "-draw 'point 3,0' -draw 'point 4,0' -draw 'point 0,3'",
                  "PNG32");
    Texture2D* patch = cache_->addImage("button.9.png");
    ASSERT_NE(patch, nullptr);
    ASSERT_TRUE(patch->hasNinePatchInfo());
    // Positions are counted without the one-pixel border: black marks at columns 3 and 4 become x
    // 2 with width 2, and the mark at row 3 becomes y 2 with height 1.
    EXPECT_EQ(patch->getNinePatchInsets(), Rect(2, 2, 2, 1));
    EXPECT_FALSE(cache_->addImage(make_.rgbaPng("plain.png"))->hasNinePatchInfo());
}

TEST_F(TextureCacheTest, BackgroundLoadsArriveOnTicks) {
    make_.rgbaPng("async.png");
    std::string png = testsupport::readFile(tmp_.file("async.png"));
    // Only the last 30 bytes are missing, so the file is found and queued like a good one and
    // fails once the loader decodes it.
    testsupport::writeFile(tmp_.file("cut.png"), png.substr(0, png.size() - 30));
    make_.rgbPng("cached.png");

    // Cached and missing files answer before the call returns.
    Texture2D* cached = cache_->addImage("cached.png");
    Texture2D* got = nullptr;
    bool called = false;
    cache_->addImageInBackground("cached.png", [&](Texture2D* texture) {
        called = true;
        got = texture;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(got, cached);
    called = false;
    // Set to a real texture first, so the null checked below must have come from the callback.
    got = cached;
    cache_->addImageInBackground("missing.png", [&](Texture2D* texture) {
        called = true;
        got = texture;
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(got, nullptr);

    // A real file: nothing until the scheduler ticks.
    Texture2D* loaded = nullptr;
    bool loadedCalled = false, cutCalled = false, cancelledCalled = false;
    // A marker that is never dereferenced. Being non-null, it shows at the end that the callback
    // really delivered null.
    Texture2D* cut = reinterpret_cast<Texture2D*>(1);
    cache_->addImageInBackground("async.png", [&](Texture2D* texture) {
        loadedCalled = true;
        loaded = texture;
        // Alive for the rest of the frame even if the table let go of it.
        EXPECT_EQ(texture->getReferenceCount(), 2u);
    });
    cache_->addImageInBackground("cut.png", [&](Texture2D* texture) {
        cutCalled = true;
        cut = texture;
    });
    make_.rgbPng("plain.png");
    cache_->addImageInBackground(
        "plain.png", [&](Texture2D*) { cancelledCalled = true; }, "cancel me");
    // Drops only the callback registered under this key. The picture is still loaded and cached.
    cache_->cancelImageCallback("cancel me");
    // However fast the loader is, results are handed over only in a tick, and none has run yet.
    EXPECT_FALSE(loadedCalled);

    // plain.png will not call back, so its arrival in the table is awaited instead. Without that,
    // the check that its callback stayed silent could pass simply by coming too early.
    ASSERT_TRUE(tickUntil([&] { return loadedCalled && cutCalled && cache_->textureForKey("plain.png"); }));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded, cache_->textureForKey("async.png"));
    EXPECT_EQ(readBack(loaded),
              std::vector<uint8_t>({100, 50, 25, 128, 100, 50, 25, 128, 100, 50, 25, 128, 100, 50, 25, 128}));
    EXPECT_EQ(cut, nullptr);
    EXPECT_EQ(cache_->textureForKey("cut.png"), nullptr);
    EXPECT_FALSE(cancelledCalled) << "the cancelled request still caches, but does not call back";

    // The loader stops and joins; a later request starts a new one.
    cache_->stopLoader();
    // A second stop finds no loader running and must do no harm.
    cache_->stopLoader();
    loadedCalled = false;
    // A new file, because a cached one would be answered without needing the loader.
    make_.rgbPng("after-stop.png");
    cache_->addImageInBackground("after-stop.png",
                                 [&](Texture2D* texture) { loadedCalled = texture != nullptr; });
    EXPECT_TRUE(tickUntil([&] { return loadedCalled; }));

    // Releasing the frame's extra references leaves the table's.
    ReleasePoolStack::instance()->getCurrentPool()->clear();
    // During the callback the count was 2; clearing the pool gave up one, and the table's remains.
    EXPECT_EQ(cache_->textureForKey("async.png")->getReferenceCount(), 1u);
}

}  // namespace
}  // namespace engine
