#include "src/HelloWorldScene.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

#include "engine/2d/Director.h"
#include "engine/2d/GLView.h"
#include "engine/2d/Label.h"
#include "engine/2d/Menu.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/app/GLViewImpl.h"
#include "engine/base/ApplicationProtocol.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/ChildProcess.h"
#include "engine/platform/ClientWindowMessage.h"
#include "engine/platform/DesktopWindow.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileStatus.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/Language.h"
#include "engine/platform/ShortcutWriter.h"
#include "engine/platform/SpecialFolders.h"
#include "engine/platform/StandardStream.h"
#include "engine/ui/Button.h"
#include "src/CommandLineArgs.h"
#include "src/DetailText.h"
#include "src/ExitNotification.h"
#include "src/LauncherIcon.h"
#include "src/MoveWindowNode.h"
#include "src/installer/InstalledVersion.h"
#include "src/installer/PackageInstaller.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/PendingUpdate.h"
#include "src/installer/QNAssetsManager.h"
#include "src/utils/IQNFileUtil.h"

using engine::FileUtils;
using engine::extension::FailureCode;
using engine::extension::InstalledVersion;
using engine::extension::PackageInstaller;
using engine::extension::PackageSettings;
using engine::extension::QNAssetsManager;
using engine::extension::readInstalledVersion;
using engine::extension::readPendingUpdate;
using engine::extension::UpdateManifest;
using engine::extension::writePendingUpdate;

namespace {

constexpr const char* kArchiveName = "lorn.zip";
constexpr const char* kPartialDownloadName = "lorn.zip.tmp";
// How long the start of an installed game waits at most for the update check.
constexpr std::chrono::milliseconds kUpdateCheckBudget{3000};
constexpr const char* kGameExecutable = "/lorn/lorn.exe";
constexpr const char* kLauncherExecutable = "lorn_launcher_zizez.exe";
constexpr const char* kShortcutTitle = "Lornfell";
constexpr const char* kArgumentDelimiters = "=:";
constexpr const char* kStatusFont = "fonts/SimHei.ttf";
constexpr const char* kStatusName = "label_progress";
constexpr const char* kDetailName = "label_detail";
// The detail line: smaller than the status line (8), in its colour.
constexpr float kDetailFontSize = 6;
// Between the detail line's right end and the gift picture, which starts
// 2.5 points left of the bar's right end.
constexpr float kDetailGap = 4;
// How often the detail line's speed, time left and count-down are renewed.
constexpr float kDetailRefreshSeconds = 1;
constexpr const char* kDetailRefreshKey = "detail_line";
constexpr const char* kRetryKey = "retry_install";
constexpr const char* kProgressName = "progress";
constexpr int kProgressTag = 1;
// The retry pace never waits longer than this, whatever its base.
constexpr std::chrono::milliseconds kLongestRetryDelay{60000};
// A broken transfer starts the retry pace over only when it brought this
// much (or a quarter of the package): a server that cuts every transfer
// after a few bytes must not be asked again every second for ever.
constexpr int64_t kProgressThatResetsPace = 8 << 20;

std::string format(const char* pattern, ...) {
    char buffer[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return buffer;
}

}  // namespace

engine::Scene* HelloWorld::makeScene(const PackageSettings& settings) {
    return HelloWorld::create(settings);
}

HelloWorld* HelloWorld::create(const PackageSettings& settings) {
    HelloWorld* scene = new (std::nothrow) HelloWorld(settings);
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
    engine::Director* director = engine::Director::instance();
    const engine::Size visible = director->getVisibleSize();
    const engine::Vec2 origin = director->getVisibleOrigin();
    const float centreX = visible.width / 2 + origin.x;

    addWindowButtons(visible, origin);

    if (engine::Sprite* background = engine::Sprite::create("background.png")) {
        background->setPosition(engine::Vec2(centreX, visible.height / 2 + origin.y));
        addChild(background, 0);
    } else {
        printLoadFailure("'background.png'");
    }

    if (MoveWindowNode* mover = MoveWindowNode::create()) addChild(mover, mover->getLocalZOrder());

    // The bar's centre sits 50 window pixels above the visible bottom edge.
    engine::GLView* view = director->getGLView();
    const float barY = 50.0f / (view != nullptr ? view->getScaleY() : 1.0f) + origin.y;

    if (engine::Sprite* tips = engine::Sprite::create("gift_tips.png")) {
        tips->setPosition(engine::Vec2(centreX, barY + 13));
        addChild(tips, 0);
    } else {
        printLoadFailure("'gift_tips.png'");
    }

    engine::Sprite* barBackground = engine::Sprite::create("progress_bg.png");
    if (barBackground != nullptr) {
        barBackground->setPosition(engine::Vec2(centreX, barY));
        addChild(barBackground, 0);
    } else {
        printLoadFailure("'progress_bg.png'");
    }

    if (engine::Sprite* barPicture = engine::Sprite::create("progress_fore.png")) {
        barPicture->setPosition(engine::Vec2(centreX, barY));
        if (engine::ProgressTimer* bar = engine::ProgressTimer::create(barPicture)) {
            bar->setType(engine::ProgressTimer::Type::Bar);
            bar->setPosition(engine::Vec2(centreX, barY));
            bar->setFillMidpoint(engine::Vec2(0, 0.5f));
            bar->setBarFillRate(engine::Vec2(1, 0));
            bar->setTag(kProgressTag);
            bar->setPercent(0);
            bar->setName(kProgressName);
            addChild(bar, 2);
        }
    } else {
        printLoadFailure("'progress_fore.png'");
    }

    // The gift sits at the bar background's right end; without the bar
    // background it has nothing to sit at and is left out.
    if (engine::Sprite* gift = engine::Sprite::create("gift.png")) {
        if (barBackground != nullptr) {
            gift->setAnchorPoint(engine::Vec2(0, 0.5f));
            const double x = static_cast<double>(origin.x) + barBackground->getPosition().x +
                             barBackground->getContentSize().width / 2.0 - 2.5;
            gift->setPosition(engine::Vec2(static_cast<float>(x), barY + 1));
            addChild(gift, 2);
        }
    } else {
        printLoadFailure("'gift.png'");
    }

    engine::log("font_name_0 :%s", kStatusFont);
    if (engine::Label* status =
            engine::Label::createFromTtf("正在下载:", kStatusFont, 8, engine::Size::ZERO,
                                         engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP)) {
        status->setPosition(engine::Vec2(centreX, barY - 10));
        status->setTextColor(engine::Rgba8(30, 30, 30, 255));
        status->setName(kStatusName);
        status->setVisible(false);
        addChild(status, 1);
    }
    // Without the bar background the line ends where the track's end would be.
    const float barRight = barBackground != nullptr
                               ? barBackground->getPosition().x + barBackground->getContentSize().width / 2
                               : centreX + 178;
    addDetailLine(barRight - kDetailGap, barY - 10);

    startInstall(false);
    return true;
}

void HelloWorld::addDetailLine(float rightX, float y) {
    engine::Label* label =
        engine::Label::createFromTtf("0", kStatusFont, kDetailFontSize, engine::Size::ZERO,
                                     engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    // Without the font the status line is missing as well; the log says so.
    if (label == nullptr) return;
    engine::MenuItem* item = engine::MenuItem::create([this](engine::Ref*) { retryNow(); });
    engine::Menu* menu = item != nullptr ? engine::Menu::create({item}) : nullptr;
    engine::Node* holder = engine::Node::create();
    if (menu == nullptr || holder == nullptr) return;
    label->setTextColor(engine::Rgba8(30, 30, 30, 255));
    label->setAnchorPoint(engine::Vec2::ZERO);
    label->setPosition(engine::Vec2::ZERO);
    item->addChild(label);
    // The item is as large as its text, so only the text takes the click.
    item->setContentSize(label->getContentSize());
    item->setAnchorPoint(engine::Vec2(1, 0.5f));
    item->setPosition(engine::Vec2(rightX, y));
    item->setEnabled(false);
    menu->setPosition(engine::Vec2::ZERO);
    // Held by a plain node: the scene's own menu is the one with the close item.
    holder->addChild(menu);
    holder->setName(kDetailName);
    holder->setVisible(false);
    addChild(holder, 1);
    detailItem_ = item;
    detailLabel_ = label;
}

void HelloWorld::showDetail(const std::string& text) {
    if (text == detailText_) return;
    detailText_ = text;
    engine::log("HelloWorld: detail %s", text.empty() ? "(none)" : text.c_str());
    if (detailLabel_ == nullptr) return;
    if (!text.empty()) {
        detailLabel_->setString(text);
        detailItem_->setContentSize(detailLabel_->getContentSize());
    }
    if (engine::Node* holder = findChildByName(kDetailName)) holder->setVisible(!text.empty());
}

void HelloWorld::refreshDetail() {
    const auto now = std::chrono::steady_clock::now();
    if (state_ == InstallState::Downloading) {
        const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
        rate_.sample(at, bytesOnDisk_);
        const std::optional<double> speed = rate_.bytesPerSecond();
        const std::optional<double> left =
            bytesExpected_ > 0 ? rate_.secondsLeft(bytesExpected_ - bytesOnDisk_) : std::nullopt;
        showDetail(DetailText::downloading(bytesOnDisk_, bytesExpected_, speed, left, chineseUser()));
    } else if (state_ == InstallState::WaitingToRetry) {
        const double wait = std::max(0.0, std::chrono::duration<double>(retryAt_ - now).count());
        showDetail(DetailText::waiting(static_cast<int>(std::ceil(wait - 1e-3)), chineseUser()));
    }
}

bool HelloWorld::chineseUser() {
    engine::ApplicationProtocol* application = engine::ApplicationProtocol::current();
    return application != nullptr &&
           application->getCurrentLanguage() == static_cast<int>(engine::LanguageType::Chinese);
}

void HelloWorld::onBytes(int64_t received, int64_t expected) {
    bytesOnDisk_ = received;
    bytesExpected_ = expected;
    rate_.sample(std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                 received);
    // The sizes show from the first report; speed and time left follow on
    // the refresh's own pace.
    if (detailText_.empty()) refreshDetail();
}

void HelloWorld::retryNow() {
    if (state_ != InstallState::WaitingToRetry || !retryAction_) return;
    const double wait = std::chrono::duration<double>(retryAt_ - std::chrono::steady_clock::now()).count();
    engine::log("HelloWorld: retry now; the attempt scheduled in %.1f s starts at once", std::max(0.0, wait));
    // Run from the scheduler's next tick rather than from inside the menu's
    // touch handling: the attempt changes the very item being clicked.
    auto* scheduler = engine::Director::instance()->getScheduler();
    scheduler->unschedule(kRetryKey, this);
    retryAt_ = std::chrono::steady_clock::now();
    scheduler->schedule(
        [this](float) {
            const std::function<void()> action = retryAction_;
            if (action) action();
        },
        this, 0, 0, 0, false, kRetryKey);
}

void HelloWorld::showBarFromDisk(bool partialKept) {
    int64_t onDisk = 0;
    engine::FileStatus partial;
    if (partialKept && engine::FileStatus::ofPath(launcherFolder_ + kPartialDownloadName, &partial) &&
        partial.isFile())
        onDisk = static_cast<int64_t>(partial.size);
    const int64_t expected = assetsManager_ ? assetsManager_->expectedBytes() : -1;
    const int percent = QNAssetsManager::progressPercent(onDisk, expected);
    setProgressPercentage(static_cast<float>(std::max(percent, 0)));
}

void HelloWorld::addWindowButtons(const engine::Size& visible, const engine::Vec2& origin) {
    engine::MenuItemImage* close = engine::MenuItemImage::create(
        "common_icon_guanbi.png", "common_icon_guanbi_sel.png", [this](engine::Ref*) { onCloseClicked(); });
    const bool closeShown =
        close != nullptr && close->getContentSize().width > 0 && close->getContentSize().height > 0;
    if (!closeShown) {
        printLoadFailure("'common_icon_guanbi.png' and 'common_icon_guanbi_sel.png'");
    } else {
        const engine::Size size = close->getContentSize();
        close->setPosition(engine::Vec2(origin.x + visible.width - size.width / 2 - 10,
                                        origin.y + visible.height - size.height / 2 - 5));
    }
    engine::Menu* menu =
        engine::Menu::create(close != nullptr ? std::initializer_list<engine::MenuItem*>{close}
                                              : std::initializer_list<engine::MenuItem*>{});
    if (menu != nullptr) {
        menu->setPosition(engine::Vec2::ZERO);
        addChild(menu, 1);
    }

    engine::ui::Button* minimise = engine::ui::Button::create("common_btn_smallest.png", "", "",
                                                              engine::ui::Button::PictureKind::LocalFile);
    if (minimise == nullptr) {
        printLoadFailure("common_btn_smallest.png");
    } else if (closeShown) {
        // Placed from the close item; without it there is nowhere to put it.
        minimise->setPosition(engine::Vec2(close->getPosition().x - 25, close->getPosition().y));
        minimise->setClickHandler([this](engine::Ref*) { onMinimizeClicked(); });
        addChild(minimise, 1);
    }
}

void HelloWorld::onCloseClicked() {
    on_sure_to_exit_game();  // tells the client window, then ends the director
}

void HelloWorld::onMinimizeClicked() {
    engine::log("click btn_addGroup");
    auto* view = dynamic_cast<engine::GLViewImpl*>(engine::Director::instance()->getGLView());
    if (view != nullptr) engine::minimiseWindow(view->getWindow());
    // Frames stop until the window is restored (the window reports it).
    if (engine::ApplicationProtocol* application = engine::ApplicationProtocol::current()) {
        application->didEnterBackground();
    }
}

void HelloWorld::printLoadFailure(const char* names) {
    // Straight to standard output, as ever, but through the stream that
    // never waits on a reader: a pipe nobody reads must not freeze the scene.
    engine::StandardStream::output().write(
        std::string("Error while loading: ") + names +
        "\nDepending on how you compiled you might have to add 'Resources/' in front of filenames in "
        "HelloWorldScene\n");
}

std::string HelloWorld::gameExecutablePath() const {
    return launcherFolder_ + kGameExecutable;
}

void HelloWorld::startInstall(bool clean) {
    beginInstall(clean, false);
}

void HelloWorld::enterState(InstallState next) {
    if (next == state_) return;
    engine::log("HelloWorld: install state %s -> %s", installStateName(state_), installStateName(next));
    state_ = next;
    // The detail line follows the state: sizes and speed while downloading,
    // the count-down while waiting (its item clickable only then), nothing
    // elsewhere until a final failure gives its reason.
    auto* scheduler = engine::Director::instance()->getScheduler();
    scheduler->unschedule(kDetailRefreshKey, this);
    if (detailItem_ != nullptr) detailItem_->setEnabled(next == InstallState::WaitingToRetry);
    if (next == InstallState::Downloading) {
        rate_.reset();
        scheduler->schedule([this](float) { refreshDetail(); }, this, kDetailRefreshSeconds,
                            engine::Scheduler::RepeatForever, kDetailRefreshSeconds, false,
                            kDetailRefreshKey);
    } else if (next == InstallState::WaitingToRetry) {
        // Renewed on the whole seconds before the attempt.
        const double wait =
            std::max(0.0, std::chrono::duration<double>(retryAt_ - std::chrono::steady_clock::now()).count());
        scheduler->schedule([this](float) { refreshDetail(); }, this, kDetailRefreshSeconds,
                            engine::Scheduler::RepeatForever, static_cast<float>(std::fmod(wait, 1.0)), false,
                            kDetailRefreshKey);
    } else {
        retryAction_ = nullptr;
        showDetail("");
        return;
    }
    refreshDetail();
}

void HelloWorld::showFailure(FailureCode code) {
    showStatus(format("安装失败:%d", static_cast<int>(code)));
}

void HelloWorld::beginInstall(bool clean, bool keepPartialDownload) {
    enterState(InstallState::Recovering);
    launcherFolder_ = IQNFileUtil::sharedFileUtil()->programFolder();
    engine::log("VELEngine: IQNHTTPTask::init writeblePath = %s\n", launcherFolder_.c_str());

    if (clean) {
        // Through the file-system service: the folder's name may hold any
        // character, which the C library's narrow calls cannot all reach on
        // every system.
        engine::FileUtils* files = engine::FileUtils::instance();
        if (!keepPartialDownload) files->removeFile(launcherFolder_ + kPartialDownloadName);
        files->removeFile(launcherFolder_ + kArchiveName);
    }
    // A launcher killed while it moved an update into place left a marker:
    // finish those moves before anything looks at the game folder, and never
    // start a game whose moves cannot be finished.
    PackageInstaller installer(launcherFolder_);
    if (!installer.recoverInterruptedInstall()) {
        engine::log("HelloWorld: %s", installer.reason().c_str());
        showFailure(FailureCode::Package);
        scheduleRetry(FailureCode::Package, installer.reason(), false, true);
        return;
    }
    // What recovery cleared or had to leave: worth a line, never a reason to
    // keep the game from starting.
    if (!installer.reason().empty()) engine::log("HelloWorld: %s", installer.reason().c_str());
    enterState(InstallState::Deciding);
    if (!assetsManager_) {
        assetsManager_ = QNAssetsManager::create(
            settings_, launcherFolder_, [this](FailureCode code) { onError(code); },
            [this](int percent) { onProgress(percent); }, [this]() { onSuccess(); },
            [this]() { enterState(InstallState::Extracting); },
            [this](int64_t received, int64_t expected) { onBytes(received, expected); });
    }

    if (settings_.updateKey()) adoptPendingUpdate();

    bool gameExists = FileUtils::instance()->fileExists(gameExecutablePath());
    bool archiveExists = checkZipFileExist(kArchiveName);
    // An update whose moves had to be undone fails the same way until the
    // archive changes: the installed game starts instead.
    if (archiveExists && !clean && gameExists && installer.archiveRolledBackBefore()) {
        engine::log(
            "HelloWorld: %s%s was rolled back at an earlier start and has not changed; not installed again",
            launcherFolder_.c_str(), kArchiveName);
        archiveExists = false;
    }
    // With an update key, once a run and before anything is downloaded: is a
    // signed update published? An archive already here is dealt with first.
    if (settings_.updateKey() && !updateChecked_ && !clean && !archiveExists) {
        startUpdateCheck(gameExists);
        return;
    }
    decide(clean, gameExists, archiveExists);
}

void HelloWorld::decide(bool clean, bool gameExists, bool archiveExists) {
    // A digest setting that can never match makes every download and every
    // extraction fail: refuse both at once, before a single byte moves. An
    // accepted update brings its own.
    const bool digestUsable = updating_ || settings_.expectedDigest().has_value();
    if (!digestUsable && (archiveExists || !gameExists || clean)) {
        engine::log(
            "HelloWorld: LORNFELL_PACKAGE_SHA256 is not 64 hexadecimal digits (%zu characters); nothing is "
            "downloaded or extracted",
            settings_.expectedDigestText().size());
        if (settings_.packageUrl().empty())
            engine::log("HelloWorld: %s", settings_.packageHostProblem().c_str());
        showFailure(FailureCode::Download);
        enterState(InstallState::Stopped);
    } else if (archiveExists && !clean) {
        showStatus("资源解压...");
        enterState(InstallState::Extracting);
        assetsManager_->startExtraction();
    } else if (gameExists && !clean) {
        engine::log("openGameExe file exist:%s", gameExecutablePath().c_str());
        launchGame();
    } else {
        startDownload();
    }
}

void HelloWorld::adoptPendingUpdate() {
    std::string why;
    const std::optional<UpdateManifest> pending = readPendingUpdate(launcherFolder_, &why);
    pendingDigest_.reset();
    if (!pending) {
        // Whatever download it stood for is then checked against the
        // built-in digest, or the next accepted manifest's.
        if (!why.empty())
            engine::log("HelloWorld: the record of an update under way is not used: %s", why.c_str());
        return;
    }
    pendingDigest_ = pending->sha256;
    engine::log("HelloWorld: the download of update version %llu (%s) was begun at an earlier start",
                static_cast<unsigned long long>(pending->version), pending->packagePath.c_str());
    assetsManager_->usePackage(settings_.urlOfPath(pending->packagePath), pending->sha256, pending->version);
    updating_ = true;
}

void HelloWorld::startUpdateCheck(bool gameExists) {
    enterState(InstallState::Checking);
    showStatus("正在检查更新...");
    updateCheck_ = std::make_unique<UpdateCheck>(
        settings_,
        [this, gameExists](const UpdateCheck::Answer& answer) { onUpdateChecked(answer, gameExists); });
    updateCheck_->start(kUpdateCheckBudget);
}

void HelloWorld::onUpdateChecked(const UpdateCheck::Answer& answer, bool gameExists) {
    updateChecked_ = true;
    const InstalledVersion installed = readInstalledVersion(launcherFolder_);
    const unsigned long long installedVersion = installed.version;
    if (!answer.manifest) {
        engine::log("HelloWorld: no update: %s", answer.reason.c_str());
    } else if (answer.manifest->version <= installed.version && gameExists) {
        // Never back to an older version, nor the same one again.
        engine::log("HelloWorld: no update: the manifest's version %llu is not above the installed %llu",
                    static_cast<unsigned long long>(answer.manifest->version), installedVersion);
    } else {
        const UpdateManifest& manifest = *answer.manifest;
        engine::log("HelloWorld: update to version %llu (installed: %llu): %s, %llu bytes",
                    static_cast<unsigned long long>(manifest.version), installedVersion,
                    manifest.packagePath.c_str(), static_cast<unsigned long long>(manifest.size));
        std::string why;
        // A partial download of another package cannot be continued.
        if (pendingDigest_ != manifest.sha256)
            FileUtils::instance()->removeFile(launcherFolder_ + kPartialDownloadName);
        if (!writePendingUpdate(launcherFolder_, answer.text, &why)) {
            // Without the record a download cut short would be checked
            // against the wrong digest at the next start: not begun.
            engine::log("HelloWorld: the update is not downloaded: %s", why.c_str());
        } else {
            assetsManager_->usePackage(settings_.urlOfPath(manifest.packagePath), manifest.sha256,
                                       manifest.version);
            updating_ = true;
            startDownload();
            return;
        }
    }
    decide(false, gameExists, false);
}

void HelloWorld::startDownload() {
    switch (assetsManager_->startDownload()) {
        case QNAssetsManager::DownloadStart::Started:
            enterState(InstallState::Downloading);
            return;
        case QNAssetsManager::DownloadStart::AlreadyRunning:
            // Only one attempt runs at a time; its result drives the flow.
            engine::log("HelloWorld: a download of the package is already running");
            enterState(InstallState::Downloading);
            return;
        case QNAssetsManager::DownloadStart::NoUrl:
            // Without a usable host every download fails at once, and each
            // failure would start the next one from inside the last: stop
            // here instead.
            engine::log("HelloWorld: %s; the package cannot be downloaded",
                        settings_.packageHostProblem().c_str());
            break;
        case QNAssetsManager::DownloadStart::NoStoragePath:
            engine::log("HelloWorld: the launcher's folder is unknown; the package cannot be downloaded");
            break;
    }
    showFailure(FailureCode::Download);
    enterState(InstallState::Stopped);
}

void HelloWorld::launchGame() {
    enterState(InstallState::Launching);
    openGameExe(gameExecutablePath());
    if (gameStarted_) {
        engine::Director::instance()->end();
    } else {
        enterState(InstallState::Stopped);
        if (FileUtils::instance()->fileExists(gameExecutablePath()))
            showDetail(DetailText::stopped(FailureCode::GameStart, std::string(), chineseUser()));
    }
}

bool HelloWorld::checkZipFileExist(const std::string& name) {
    launcherFolder_ = IQNFileUtil::sharedFileUtil()->programFolder();
    std::string path = launcherFolder_ + (name.empty() ? std::string(kArchiveName) : name);
    if (!FileUtils::instance()->fileExists(path)) return false;
    // A link or a FIFO under the package's name is no package: reading it
    // could hang or hash another file for ever.
    engine::FileStatus info;
    if (!engine::FileStatus::ofPath(path, &info) || !info.isFile()) {
        engine::log("HelloWorld: %s is not a regular file; treated as absent", path.c_str());
        return false;
    }
    engine::log("HelloWorld: checkZipFileExist::exist==> %s\n", path.c_str());
    return true;
}

void HelloWorld::onError(FailureCode code) {
    engine::log("onError... %d", static_cast<int>(code));
    showFailure(code);
    const std::string reason = assetsManager_ ? assetsManager_->lastFailureReason() : std::string();
    const bool keepsPackage = assetsManager_ && assetsManager_->lastFailureKeepsPackage();
    // An update never costs the player the game already there: whatever
    // failed, it starts. A download cut short stays for the next start; an
    // archive that is not the signed package goes.
    if (updating_ && installedGameReady()) {
        if (code == FailureCode::Package && !keepsPackage)
            FileUtils::instance()->removeFile(launcherFolder_ + kArchiveName);
        engine::log("HelloWorld: the update failed (%s error %d): %s; the installed game starts",
                    failureName(code), static_cast<int>(code), reason.c_str());
        engine::log("openGameExe file exist:%s", gameExecutablePath().c_str());
        launchGame();
        return;
    }
    // An update that the folder could not take never costs the player the
    // game already there: it starts, and the archive waits for the next start.
    if (keepsPackage && installedGameReady()) {
        engine::log(
            "HelloWorld: attempt %d failed (%s error %d): %s; the installed game starts and %s%s stays "
            "for the next start",
            consecutiveFailures_ + 1, failureName(code), static_cast<int>(code), reason.c_str(),
            launcherFolder_.c_str(), kArchiveName);
        engine::log("openGameExe file exist:%s", gameExecutablePath().c_str());
        launchGame();
        return;
    }
    if (assetsManager_ && assetsManager_->lastFailureIsFinal()) {
        engine::log("HelloWorld: attempt %d failed (%s error %d): %s; not retried", consecutiveFailures_ + 1,
                    failureName(code), static_cast<int>(code), reason.c_str());
        enterState(InstallState::Stopped);
        showDetail(DetailText::stopped(code, reason, chineseUser()));
        return;
    }
    scheduleRetry(code, reason, transferProgressed(), keepsPackage);
}

bool HelloWorld::installedGameReady() const {
    return FileUtils::instance()->fileExists(gameExecutablePath()) &&
           !PackageInstaller(launcherFolder_).moveUnsettled();
}

bool HelloWorld::transferProgressed() const {
    if (!assetsManager_) return false;
    const int64_t expected = assetsManager_->expectedBytes();
    const int64_t threshold =
        expected > 0 ? std::min<int64_t>(expected / 4, kProgressThatResetsPace) : kProgressThatResetsPace;
    return assetsManager_->bytesReceivedThisAttempt() >= std::max<int64_t>(threshold, 1);
}

void HelloWorld::scheduleRetry(FailureCode code, const std::string& reason, bool progressed,
                               bool keepPackage) {
    // Retries go on without limit but paced: the n-th failure in a row waits
    // min(base x 2^(n-1), 60 s), on the scheduler so frames keep coming.
    // A transfer that brought a good share of the package before it broke
    // off starts the pace over. Other failures keep counting even when bytes
    // arrived: a package that came whole but failed its check would be
    // fetched again every second, and a full disk takes bytes into a buffer
    // each time before refusing them.
    if (progressed && code == FailureCode::Download) consecutiveFailures_ = 0;
    ++consecutiveFailures_;
    const std::chrono::milliseconds delay = retryDelay(consecutiveFailures_, settings_.retryBase());
    const double wait = static_cast<double>(delay.count()) / 1000.0;
    engine::log("HelloWorld: attempt %d failed (%s error %d): %s; next attempt in %g s", consecutiveFailures_,
                failureName(code), static_cast<int>(code), reason.c_str(), wait);
    if (keepPackage) {
        // The archive matched its digest: only its extraction is tried again.
        retryAction_ = [this] { beginInstall(false, true); };
    } else {
        // A package that failed its check is fetched again from its first
        // byte; a transfer that broke off keeps its partial download, so the
        // next attempt resumes where this one stopped. The bar shows what
        // the next attempt starts from, not a full bar beside the failure.
        const bool keepPartialDownload = code != FailureCode::Package;
        retryAction_ = [this, keepPartialDownload] { beginInstall(true, keepPartialDownload); };
        showBarFromDisk(keepPartialDownload);
    }
    retryAt_ = std::chrono::steady_clock::now() + delay;
    enterState(InstallState::WaitingToRetry);
    // The detail line's item may bring the attempt forward (retryNow).
    engine::Director::instance()->getScheduler()->schedule(
        [this](float) {
            const std::function<void()> action = retryAction_;
            if (action) action();
        },
        this, 0, 0, static_cast<float>(wait), false, kRetryKey);
}

std::chrono::milliseconds HelloWorld::retryDelay(int failures, std::chrono::milliseconds base) {
    std::chrono::milliseconds delay = base;
    for (int i = 1; i < failures && delay < kLongestRetryDelay; ++i) delay *= 2;
    return std::min(delay, kLongestRetryDelay);
}

void HelloWorld::onProgress(int percent) {
    if (percent == QNAssetsManager::kUnknownPercent) {
        // Until the length is known there is no percentage to show.
        engine::log("onProgress... length unknown");
        showStatus("正在下载:");
        return;
    }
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
        launchGame();
    } else {
        enterState(InstallState::Stopped);
    }
}

void HelloWorld::showStatus(const std::string& text) {
    engine::log("HelloWorld: status %s", text.c_str());
    // A scene without its status line (the font was missing) shows nothing.
    if (auto* status = dynamic_cast<engine::Label*>(findChildByName(kStatusName))) {
        status->setString(text);
        status->setVisible(true);
    }
}

void HelloWorld::setProgressPercentage(float percent) {
    if (auto* bar = dynamic_cast<engine::ProgressTimer*>(findChildByName(kProgressName)))
        bar->setPercent(percent);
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
    gameStarted_ = engine::startDetachedProcess(path, arguments);
    // The reason (with strerror) is in the log already; the window stays
    // open with the failure instead of closing as if the game had started.
    if (!gameStarted_) showFailure(FailureCode::GameStart);
}

bool HelloWorld::createShortcut(const std::string& target, const std::string& linkPath) {
    // The icon by absolute path in the install folder's Resources/: a desktop
    // entry is read by the desktop, not from the launcher's folder. Without
    // the picture the shortcut goes without an icon rather than naming a
    // missing file.
    std::string icon =
        launcherFolder_ + "Resources/" + launcher_icon::picture(launcher_icon::kDesktopEntrySize);
    if (!FileUtils::instance()->fileExists(icon)) {
        engine::log("HelloWorld: the shortcut '%s' goes without an icon: '%s' does not exist",
                    linkPath.c_str(), icon.c_str());
        icon.clear();
    }
    engine::Shortcut shortcut{target, kShortcutTitle, icon};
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
