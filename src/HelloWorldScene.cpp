#include "src/HelloWorldScene.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/ChildProcess.h"
#include "engine/platform/ClientWindowMessage.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileUtils.h"
#include "engine/2d/GLView.h"
#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/SpecialFolders.h"
#include "src/CommandLineArgs.h"
#include "src/ExitNotification.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/QNAssetsManager.h"
#include "src/utils/IQNFileUtil.h"

using engine::FileUtils;
using engine::extension::PackageSettings;
using engine::extension::QNAssetsManager;

namespace {

constexpr const char* kArchiveName = "lorn.zip";
constexpr const char* kPartialDownloadName = "lorn.zip.tmp";
constexpr const char* kGameExecutable = "/lorn/lorn.exe";
constexpr const char* kLauncherExecutable = "lorn_launcher_zizez.exe";
constexpr const char* kShortcutTitle = "Lornfell";
constexpr const char* kIconResource = "Resources/icon.png";
constexpr const char* kArgumentDelimiters = "=:";

std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

}  // namespace

engine::Scene* HelloWorld::makeScene() { return HelloWorld::create(); }

HelloWorld* HelloWorld::create() {
    HelloWorld* scene = new (std::nothrow) HelloWorld();
    if (scene == nullptr) return nullptr;
    if (!scene->init()) {
        scene->release();
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

HelloWorld::~HelloWorld() {
    if (assetsManager_) assetsManager_->release();
}

bool HelloWorld::init() {
    if (!Scene::init()) return false;
    startInstall(false);
    return true;
}

std::string HelloWorld::gameExecutablePath() const { return launcherFolder_ + kGameExecutable; }

void HelloWorld::startInstall(bool clean) {
    launcherFolder_ = IQNFileUtil::sharedFileUtil()->programFolder();
    engine::log("VELEngine: IQNHTTPTask::init writeblePath = %s\n", launcherFolder_.c_str());

    if (clean) {
        std::remove((launcherFolder_ + kPartialDownloadName).c_str());
        std::remove((launcherFolder_ + kArchiveName).c_str());
    }
    std::string packageUrl = PackageSettings::packageUrl();
    if (!assetsManager_) {
        assetsManager_ = QNAssetsManager::create(
            packageUrl.c_str(), "", launcherFolder_.c_str(), [this](int code) { onError(code); },
            [this](int percent) { onProgress(percent); }, [this]() { onSuccess(); });
    }

    bool gameExists = FileUtils::instance()->fileExists(gameExecutablePath());
    bool archiveExists = checkZipFileExist(kArchiveName);
    if (archiveExists && !clean) {
        showStatus("资源解压...");
        assetsManager_->startExtraction();
    } else if (gameExists && !clean) {
        engine::log("openGameExe file exist:%s", gameExecutablePath().c_str());
        openGameExe(gameExecutablePath());
        engine::Director::instance()->end();
    } else if (packageUrl.empty()) {
        // Without a host every download fails at once, and each failure
        // would start the next one from inside the last: stop here instead.
        engine::log("HelloWorld: no package host is set (LORNFELL_PACKAGE_HOST); the package cannot be downloaded");
        showStatus(format("安装失败:%d", 1));
    } else {
        assetsManager_->startDownload();
    }
}

bool HelloWorld::checkZipFileExist(const std::string& name) {
    launcherFolder_ = IQNFileUtil::sharedFileUtil()->programFolder();
    std::string path = launcherFolder_ + (name.empty() ? std::string(kArchiveName) : name);
    if (!FileUtils::instance()->fileExists(path)) return false;
    engine::log("HelloWorld: checkZipFileExist::exist==> %s\n", path.c_str());
    return true;
}

void HelloWorld::onError(int code) {
    engine::log("onError... %d", code);
    showStatus(format("安装失败:%d", code));
    startInstall(true);
}

void HelloWorld::onProgress(int percent) {
    engine::log("onProgress... %d%%", percent);
    setProgressPercentage(static_cast<float>(percent));
    showStatus(format("正在下载:%d%%", percent));
    if (percent >= 100) showStatus("正在安装:");
}

void HelloWorld::onSuccess() {
    engine::log("onSuccess...");
    showStatus("安装完成");
    std::string game = gameExecutablePath();
    if (FileUtils::instance()->fileExists(game)) {
        engine::log("openGameExe file exist:%s", game.c_str());
        openGameExe(game);
        engine::Director::instance()->end();
    }
}

void HelloWorld::showStatus(const std::string& text) {
    // The status line joins the scene with its layout; until then the text
    // is only logged.
    engine::log("HelloWorld: status %s", text.c_str());
}

void HelloWorld::setProgressPercentage(float percent) {
    // The progress bar joins the scene with its layout.
    (void)percent;
}

void HelloWorld::openGameExe(const std::string& path) {
    if (!FileUtils::instance()->fileExists(path)) {
        engine::log("openGameExe file not found:%s", path.c_str());
        return;
    }
    // The game's argument vector: its own path, then the launcher's own
    // vector exactly as the launcher received it, the launcher's path first.
    std::vector<std::string> arguments = {path};
    std::vector<std::string> launcherArguments = engine::processArguments();
    arguments.insert(arguments.end(), launcherArguments.begin(), launcherArguments.end());

    CommandLineArgs commandLine;
    commandLine.parse(arguments);
    token_ = commandLine.getValue("--token", kArgumentDelimiters);
    source_ = commandLine.getValue("--source", kArgumentDelimiters);

    if (source_ != "FC") {
        std::string target = launcherFolder_ + kLauncherExecutable;
        std::string name = engine::shortcutFileName(kShortcutTitle);
        for (const std::string& folder : {engine::desktopFolder(), engine::applicationMenuFolder()}) {
            if (!folder.empty()) createShortcut(target, folder + name);
        }
    }

    engine::ensureOwnerExecutable(path);
    engine::startDetachedProcess(path, arguments);
}

bool HelloWorld::createShortcut(const std::string& target, const std::string& linkPath) {
    std::string icon = launcherFolder_ + kIconResource;
    engine::Shortcut shortcut{target, kShortcutTitle, FileUtils::instance()->fileExists(icon) ? icon : std::string()};
    return engine::createShortcut(shortcut, linkPath);
}

void HelloWorld::on_sure_to_exit_game() {
    engine::log("[HelloWorld::on_sure_to_exit_game]\n");
    CommandLineArgs commandLine;
    commandLine.parse(engine::processArguments());
    parentWindowId_ = commandLine.getValue("--winid", kArgumentDelimiters);
    token_ = commandLine.getValue("--token", kArgumentDelimiters);
    source_ = commandLine.getValue("--source", kArgumentDelimiters);

    std::vector<uint8_t> payload = exit_notification::buildPayload();
    if (!parentWindowId_.empty()) {
        long long window = exit_notification::parseWindowId(parentWindowId_);
        engine::log("[HelloWorld::on_sure_to_exit_game hwnd=%lld]\n", window);
        engine::GLView* view = engine::Director::instance()->getGLView();
        engine::NativeWindowHandle sender = view ? view->nativeWindow() : 0;
        if (window > 0) {
            engine::sendDataToWindow(static_cast<engine::NativeWindowHandle>(window), sender,
                                     exit_notification::kDataWord, payload);
        }
    }
    engine::Director::instance()->end();
}
