/*
 * Keeps one texture per key and makes missing ones from image files or from images already in
 * memory. The direct path resolves, decodes and builds the texture in one call. The background
 * path splits that work: the main thread queues a request, the loader thread decodes into it, and
 * a scheduled handler on the main thread builds the texture and runs the callback. Both paths end
 * in createTexture, which fills the table. A request moves through two mutex-guarded queues but
 * stays listed in allRequests_ until it is handled, so cancelling and destruction can find it at
 * either stage.
 */
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/NinePatchParser.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {

const char* const kResultHandlerKey = "TextureCache.results";
const char* const kNinePatchSuffix = ".9.png";

// Guards gEtcAlphaSuffix, which all caches share because its accessors are static.
std::mutex gSuffixMutex;
std::string gEtcAlphaSuffix = "@alpha";

bool endsWith(const std::string& text, const std::string& suffix) {
    // The length test must come first: with a shorter text the unsigned subtraction would wrap.
    // For "btn.9.png" and ".9.png" the comparison starts at 9 - 6 = 3.
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// One asynchronous request. The main thread owns the record; while it sits in
// the worker's queue or is being decoded, the loader writes image, alphaImage
// and loadSucceeded, and the main thread touches only callback. The images
// are made on the loader thread and adopted by the main thread afterwards.
struct TextureCache::AsyncRequest {
    std::string fullPath;
    Callback callback;
    // Compared by cancelImageCallback; it may differ from the path, and several requests may share
    // it.
    std::string callbackKey;
    // Copied when the request is made, so a later change of the global suffix does not affect a
    // file already queued.
    std::string alphaSuffix;
    Image* image = nullptr;
    Image* alphaImage = nullptr;
    backend::PixelFormat pixelFormat = backend::PixelFormat::RGBA8888;
    // Needed beside image, because image is set even when decoding fails.
    bool loadSucceeded = false;
};

TextureCache::TextureCache(Scheduler* scheduler) : scheduler_(scheduler) {}

TextureCache::~TextureCache() {
    // The loader has to be joined first, since it writes into the requests deleted below. The
    // handler is unscheduled because its lambda holds this.
    stopLoader();
    if (scheduler_) scheduler_->unschedule(kResultHandlerKey, this);
    // Every record is in allRequests_ until its result is handled; the loader
    // is gone, so the images in them now belong to this thread.
    for (AsyncRequest* request : allRequests_) {
        if (request->image) request->image->release();
        if (request->alphaImage) request->alphaImage->release();
        delete request;
    }
}

std::string TextureCache::getDescription() const {
    char text[80];
    std::snprintf(text, sizeof text, "<TextureCache | Number of textures = %d>",
                  static_cast<int>(textures_.size()));
    return text;
}

std::string TextureCache::fullPathOf(const std::string& path) const {
    FileUtils* files = FileUtils::instance();
    return files ? files->resolvePath(path) : std::string();
}

Texture2D* TextureCache::findTexture(const std::string& key) const {
    auto it = textures_.find(key);
    return it == textures_.end() ? nullptr : it->second.get();
}

// Storing under key replaces whatever is there, so callers look the key up first. The returned
// pointer is kept alive by the table's reference, not by one given to the caller.
Texture2D* TextureCache::createTexture(Image* image, const std::string& key, backend::PixelFormat format,
                                       Image* alphaImage) {
    auto texture = RefPtr<Texture2D>::adopt(new Texture2D());
    if (!texture->initFromImage(image, format)) {
        log("%s: no texture could be made; nothing is cached", key.c_str());
        return nullptr;
    }
    if (endsWith(key, kNinePatchSuffix)) {
        Rect insets;
        // Insets are set only when the parser accepts the image; otherwise the picture is cached
        // as a plain texture.
        if (parseNinePatchInsets(*image, &insets)) texture->setNinePatchInsets(insets);
    }
    if (alphaImage != nullptr) {
        auto alphaTexture = RefPtr<Texture2D>::adopt(new Texture2D());
        // A failed alpha texture is not an error: the colour texture is cached without it.
        if (alphaTexture->initFromImage(alphaImage)) texture->setAlphaTexture(alphaTexture.get());
    }
    textures_[key] = texture;
    return texture.get();
}

Texture2D* TextureCache::addImage(const std::string& path) {
    std::string fullPath = fullPathOf(path);
    if (fullPath.empty()) {
        log("%s: image file not found; nothing is cached", path.c_str());
        return nullptr;
    }
    // The lookup uses the resolved path, so different spellings that resolve to one file share one
    // texture and skip the decoding.
    if (Texture2D* cached = findTexture(fullPath)) return cached;

    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initFromImageFile(fullPath)) {
        log("%s: image cannot be decoded; nothing is cached", fullPath.c_str());
        return nullptr;
    }
    RefPtr<Image> alphaImage;
    std::string suffix = getEtcAlphaFileSuffix();
    // A companion is looked for only beside ETC pictures, and an empty suffix turns the search
    // off. With "@alpha", "/a/b.pkm" is paired with "/a/b.pkm@alpha".
    if (image->getFileType() == ImageFileType::Etc && !suffix.empty()) {
        FileUtils* files = FileUtils::instance();
        std::string alphaPath = fullPath + suffix;
        if (files && files->fileExists(alphaPath)) {
            alphaImage = RefPtr<Image>::adopt(new Image());
            if (!alphaImage->initFromImageFile(alphaPath)) alphaImage = nullptr;
        }
    }
    return createTexture(image.get(), fullPath, Texture2D::getDefaultPixelFormat(), alphaImage.get());
}

Texture2D* TextureCache::addImage(Image* image, const std::string& key) {
    if (image == nullptr || key.empty()) return nullptr;
    // An existing entry wins: image is then ignored, even if its pixels differ from the cached
    // ones.
    if (Texture2D* cached = findTexture(key)) return cached;
    return createTexture(image, key, Texture2D::getDefaultPixelFormat(), nullptr);
}

Texture2D* TextureCache::textureForKey(const std::string& key) const {
    // The exact key goes first so that keys that are not file paths, such as kWhiteImageKey, are
    // found without resolving. The second lookup is skipped when it would repeat the first.
    if (Texture2D* texture = findTexture(key)) return texture;
    std::string fullPath = fullPathOf(key);
    return fullPath.empty() || fullPath == key ? nullptr : findTexture(fullPath);
}

bool TextureCache::removeTexture(const std::string& key) {
    auto it = textures_.find(key);
    if (it == textures_.end()) {
        std::string fullPath = fullPathOf(key);
        // When the path does not resolve, the iterator stays at the end and the result is false.
        if (!fullPath.empty()) it = textures_.find(fullPath);
    }
    if (it == textures_.end()) return false;
    // Drops only the table's reference; a texture retained elsewhere lives on, but the next
    // addImage for the file makes a new one.
    textures_.erase(it);
    return true;
}

void TextureCache::removeAllTextures() {
    textures_.clear();
}

Texture2D* TextureCache::getWhiteTexture() {
    if (Texture2D* cached = findTexture(kWhiteImageKey)) return cached;
    // Four pixels of four bytes, 16 in all, each fully white and opaque.
    static const unsigned char kWhite[2 * 2 * 4] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    auto image = RefPtr<Image>::adopt(new Image());
    if (!image->initFromRawPixels(kWhite, sizeof kWhite, 2, 2, 8)) return nullptr;
    return addImage(image.get(), kWhiteImageKey);
}

std::string TextureCache::cacheReport() const {
    // Sorted by key so that reports of the same cache compare equal.
    std::vector<std::string> keys;
    keys.reserve(textures_.size());
    for (const auto& entry : textures_) keys.push_back(entry.first);
    std::sort(keys.begin(), keys.end());

    std::string report;
    std::size_t totalBytes = 0;
    char line[512];
    for (const std::string& key : keys) {
        const Texture2D* texture = textures_.at(key).get();
        // The cast makes the whole product std::size_t. A 256 x 256 texture at 32 bits is 65536 *
        // 32 / 8 = 262144 bytes, shown as 256 KB; anything under 1024 bytes shows as 0 KB, though
        // the total still counts it.
        std::size_t bytes = static_cast<std::size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() *
                            texture->getBitsPerPixel() / 8;
        totalBytes += bytes;
        std::snprintf(line, sizeof line, "\"%s\" references=%u %d x %d @ %d bpp => %zu KB\n", key.c_str(),
                      texture->getReferenceCount(), texture->getPixelsWide(), texture->getPixelsHigh(),
                      texture->getBitsPerPixel(), bytes / 1024);
        report += line;
    }
    std::snprintf(line, sizeof line, "TextureCache: %zu textures, %.2f MB", textures_.size(),
                  totalBytes / (1024.0 * 1024.0));
    report += line;
    log("%s", report.c_str());
    return report;
}

void TextureCache::addImageInBackground(const std::string& path, const Callback& callback) {
    addImageInBackground(path, callback, path);
}

void TextureCache::addImageInBackground(const std::string& path, const Callback& callback,
                                        const std::string& callbackKey) {
    std::string fullPath = fullPathOf(path);
    if (!fullPath.empty()) {
        if (Texture2D* cached = findTexture(fullPath)) {
            // Runs inside the caller's call, so the caller must be ready for its callback before
            // making the request.
            if (callback) callback(cached);
            return;
        }
    }
    FileUtils* files = FileUtils::instance();
    if (fullPath.empty() || files == nullptr || !files->fileExists(fullPath)) {
        log("%s: image file not found", path.c_str());
        if (callback) callback(nullptr);
        return;
    }

    if (!loader_) {
        {
            std::lock_guard<std::mutex> lock(requestMutex_);
            // stopLoader leaves the flag set; without this reset a new loader would return from
            // its first wait. Requests left in the queue by the old loader are then taken up by
            // the new one.
            needQuit_ = false;
        }
        loader_ = std::make_unique<std::thread>(&TextureCache::loaderLoop, this);
    }
    // The count is zero only when no request is pending, so the handler is registered once per
    // busy period rather than once per request.
    if (asyncRefCount_ == 0 && scheduler_) {
        scheduler_->schedule([this](float delta) { handleResults(delta); }, this, 0.0f, false,
                             kResultHandlerKey);
    }
    ++asyncRefCount_;

    auto* request = new AsyncRequest();
    request->fullPath = fullPath;
    request->callback = callback;
    request->callbackKey = callbackKey;
    request->alphaSuffix = getEtcAlphaFileSuffix();
    request->pixelFormat = Texture2D::getDefaultPixelFormat();
    // The record is complete and listed before it is queued, because the loader may start writing
    // to it as soon as the lock below is released.
    allRequests_.push_back(request);
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        requestQueue_.push_back(request);
    }
    sleepCondition_.notify_one();
}

void TextureCache::loaderLoop() {
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            std::unique_lock<std::mutex> lock(requestMutex_);
            // The predicate covers spurious wake-ups and a notification sent before the wait
            // began.
            sleepCondition_.wait(lock, [this] { return needQuit_ || !requestQueue_.empty(); });
            // Quitting comes before queued work, so stopLoader waits for at most the picture being
            // decoded.
            if (needQuit_) return;
            request = requestQueue_.front();
            requestQueue_.pop_front();
        }

        // Made here, so this thread alone owns them until the result queue
        // hands them to the main thread.
        request->image = new Image();
        request->loadSucceeded = request->image->initFromImageFileAsync(request->fullPath);
        if (request->loadSucceeded && request->image->getFileType() == ImageFileType::Etc &&
            !request->alphaSuffix.empty()) {
            std::string alphaPath = request->fullPath + request->alphaSuffix;
            FileUtils* files = FileUtils::instance();
            if (files && files->fileExists(alphaPath)) {
                request->alphaImage = new Image();
                if (!request->alphaImage->initFromImageFileAsync(alphaPath)) {
                    // A companion that cannot be decoded is dropped, and the picture goes on
                    // without alpha; loadSucceeded speaks for the main image alone.
                    request->alphaImage->release();
                    request->alphaImage = nullptr;
                }
            }
        }

        // Pushing under the mutex also makes the loader's writes to the request visible to the
        // main thread that pops it.
        std::lock_guard<std::mutex> lock(responseMutex_);
        responseQueue_.push_back(request);
    }
}

// Empties the result queue in one tick. The lock is held only while popping, so the loader can
// deliver during texture creation and callbacks may make new requests.
void TextureCache::handleResults(float /*delta*/) {
    for (;;) {
        AsyncRequest* request = nullptr;
        {
            std::lock_guard<std::mutex> lock(responseMutex_);
            if (responseQueue_.empty()) break;
            request = responseQueue_.front();
            responseQueue_.pop_front();
        }
        // Results arrive in request order, so this is the oldest entry.
        auto it = std::find(allRequests_.begin(), allRequests_.end(), request);
        if (it != allRequests_.end()) allRequests_.erase(it);

        // Handed over: from here on the images belong to the main thread.
        auto image = RefPtr<Image>::adopt(request->image);
        auto alphaImage = RefPtr<Image>::adopt(request->alphaImage);
        request->image = request->alphaImage = nullptr;

        // The file may have been cached since the request was made, for example by a second
        // request for it. The existing texture is then used and the new images are released, even
        // if this load failed.
        Texture2D* texture = findTexture(request->fullPath);
        if (texture == nullptr && request->loadSucceeded) {
            texture = createTexture(image.get(), request->fullPath, request->pixelFormat, alphaImage.get());
            // One more reference for the rest of the frame, so a callback that
            // removes the texture from the table does not destroy it under itself.
            if (texture) {
                texture->retain();
                texture->autorelease();
            }
        } else if (texture == nullptr) {
            log("%s: background image load failed; nothing is cached", request->fullPath.c_str());
        }
        Callback callback = std::move(request->callback);
        delete request;
        // Counted down before the callback runs. If the last callback makes a new request, it sees
        // 0, schedules the handler again and raises the count to 1, so the check after the loop
        // leaves the handler scheduled.
        --asyncRefCount_;
        if (callback) callback(texture);
    }
    if (asyncRefCount_ == 0 && scheduler_) scheduler_->unschedule(kResultHandlerKey, this);
}

void TextureCache::cancelImageCallback(const std::string& key) {
    for (AsyncRequest* request : allRequests_) {
        // Only the callback is cleared; the file is still decoded and its texture cached.
        if (request->callbackKey == key) request->callback = nullptr;
    }
}

void TextureCache::cancelAllImageCallbacks() {
    for (AsyncRequest* request : allRequests_) request->callback = nullptr;
}

void TextureCache::stopLoader() {
    if (!loader_) return;
    {
        std::lock_guard<std::mutex> lock(requestMutex_);
        // Set under the mutex so the loader cannot miss it between testing the predicate and going
        // to sleep.
        needQuit_ = true;
    }
    sleepCondition_.notify_one();
    if (loader_->joinable()) loader_->join();
    loader_.reset();
}

void TextureCache::setEtcAlphaFileSuffix(const std::string& suffix) {
    std::lock_guard<std::mutex> lock(gSuffixMutex);
    gEtcAlphaSuffix = suffix;
}

std::string TextureCache::getEtcAlphaFileSuffix() {
    std::lock_guard<std::mutex> lock(gSuffixMutex);
    // Returns a copy made under the lock, so the caller's string is unaffected by later changes.
    return gEtcAlphaSuffix;
}

}  // namespace engine
