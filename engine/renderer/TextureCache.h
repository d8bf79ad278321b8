#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "engine/base/Ref.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Types.h"

namespace engine {

class Image;
class Scheduler;
class Texture2D;

// Maps keys (normally full file paths) to textures, so every sprite made from
// one file shares one texture; also decodes files on a loader thread.
//
// Threads: everything here is main-thread only except the loader thread,
// which touches nothing but the request and result queues (each under its own
// mutex) and the request it is decoding. Images decoded there are handed to
// the main thread through the result queue and only then retained or
// released. Textures, the table and callbacks belong to the main thread.
class TextureCache : public Ref {
public:
    using Callback = std::function<void(Texture2D*)>;

    // The key of the 2 x 2 white picture that sprites without a texture draw with.
    static constexpr const char* kWhiteImageKey = "/engine_2x2_white_image";

    // The result handler runs on scheduler's ticks while requests are pending.
    explicit TextureCache(Scheduler* scheduler);
    // Stops the loader and releases every texture; pending callbacks are dropped unrun.
    ~TextureCache() override;

    // "<TextureCache | Number of textures = N>".
    virtual std::string getDescription() const;
    // addImageInBackground(path, callback, path).
    virtual void addImageInBackground(const std::string& path, const Callback& callback);
    // Pending requests made with key will not call back.
    virtual void cancelImageCallback(const std::string& key);
    virtual void cancelAllImageCallbacks();

    // The cached texture for path's full path, made from the file on first
    // use. Null (nothing cached) when the path does not resolve or the file
    // cannot be decoded or made into a texture. Not retained for the caller.
    Texture2D* addImage(const std::string& path);
    // The texture under key exactly as given, made from image when absent.
    Texture2D* addImage(Image* image, const std::string& key);
    // Decodes path's file on the loader thread; callback gets the texture
    // (or null) on a later tick. Cached and unknown files call back at once,
    // before this returns.
    void addImageInBackground(const std::string& path, const Callback& callback,
                              const std::string& callbackKey);

    // The texture under key, else under key's full path; null when neither.
    Texture2D* textureForKey(const std::string& key) const;
    // Releases and forgets the texture found as textureForKey finds it; false when none.
    bool removeTexture(const std::string& key);
    void removeAllTextures();
    std::size_t getTextureCount() const { return textures_.size(); }

    // The white 2 x 2 RGBA texture, cached under kWhiteImageKey.
    Texture2D* getWhiteTexture();

    // One line per texture (key, references, size, format, memory) and a
    // total; written to the log and returned.
    std::string cacheReport() const;

    // Sets the quit flag, wakes the loader and joins it. A later request starts a new one.
    void stopLoader();

    // Suffix of the companion file carrying the alpha of an ETC picture; "@alpha" at start.
    static void setEtcAlphaFileSuffix(const std::string& suffix);
    static std::string getEtcAlphaFileSuffix();

private:
    struct AsyncRequest;

    // Where a path's texture is or would be: the resolved full path.
    std::string fullPathOf(const std::string& path) const;
    Texture2D* findTexture(const std::string& key) const;
    // Makes and caches a texture from a decoded image; null when it cannot be made.
    Texture2D* createTexture(Image* image, const std::string& key, backend::PixelFormat format,
                             Image* alphaImage);
    void loaderLoop();
    void handleResults(float delta);

    RefPtr<Scheduler> scheduler_;
    std::unique_ptr<std::thread> loader_;
    std::deque<AsyncRequest*> allRequests_;    // main thread only
    std::deque<AsyncRequest*> requestQueue_;   // under requestMutex_
    std::deque<AsyncRequest*> responseQueue_;  // under responseMutex_
    std::mutex requestMutex_;
    std::mutex responseMutex_;
    std::condition_variable sleepCondition_;
    bool needQuit_ = false;  // under requestMutex_
    int asyncRefCount_ = 0;  // main thread only
    std::unordered_map<std::string, RefPtr<Texture2D>> textures_;
};

}  // namespace engine
