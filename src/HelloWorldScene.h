#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/2d/Scene.h"
#include "src/InstallState.h"
#include "src/TransferRate.h"
#include "src/UpdateCheck.h"
#include "src/installer/PackageSettings.h"
#include "src/installer/QNAssetsManagerDelegateProtocol.h"

namespace engine {
class Label;
class MenuItem;
}  // namespace engine
namespace engine::extension {
class QNAssetsManager;
}

// The launcher's one scene: artwork, status line and progress bar hang under
// it, and it runs the install flow: on start it extracts a package archive
// found in the launcher folder, starts an installed game, or downloads the
// package; when the game is in place it writes the shortcuts, starts the
// game with the launcher's own command line and ends the director. Where the
// flow stands is one InstallState (see there).
// Main thread only; the package manager's results arrive there too.
class HelloWorld : public engine::Scene {
public:
    // The scene the application delegate starts the director with.
    static engine::Scene* makeScene(const engine::extension::PackageSettings& settings);
    // Autoreleased; null when init fails. settings: what is fetched and
    // accepted, and at what pace (read once by main).
    static HelloWorld* create(const engine::extension::PackageSettings& settings);

    bool init() override;
    ~HelloWorld() override;

    // The decision step: extract, start the game or download. With clean the
    // archive and the partial download are deleted first and the package is
    // downloaded again whatever is installed.
    void startInstall(bool clean);
    // Whether the launcher folder holds `name` ("lorn.zip" when empty).
    bool checkZipFileExist(const std::string& name = std::string());

    // The package manager's three results.
    void onError(engine::extension::FailureCode code);
    void onProgress(int percent);
    void onSuccess();
    // The package's bytes on disk and its length (-1: unknown), with each
    // progress report.
    void onBytes(int64_t received, int64_t expected);
    // The detail line's item while waiting to retry: the scheduled attempt
    // is cancelled and starts now. Does nothing in any other state.
    void retryNow();

    // Starts the game at `path` with the launcher's own argument vector after
    // it, writing the shortcuts first unless --source is "FC".
    void openGameExe(const std::string& path);
    // The close button: tells the client window named by --winid, then ends
    // the director.
    void on_sure_to_exit_game();
    // Writes one shortcut to the launcher at linkPath.
    bool createShortcut(const std::string& target, const std::string& linkPath);

    const std::string& getLauncherFolder() const { return launcherFolder_; }
    InstallState installState() const { return state_; }
    engine::extension::QNAssetsManager* getAssetsManager() const { return assetsManager_; }

    // The pause before the next attempt after `failures` failures in a row:
    // base, doubled with each further failure, at most 60 s.
    static std::chrono::milliseconds retryDelay(int failures, std::chrono::milliseconds base);

protected:
    explicit HelloWorld(const engine::extension::PackageSettings& settings) : settings_(settings) {}

private:
    // The one place the flow's state changes; logs the change.
    void enterState(InstallState next);
    // Shows "安装失败:<code>" in the status line.
    void showFailure(engine::extension::FailureCode code);
    // Starts the package manager's download; stops the flow when it cannot.
    void startDownload();
    // Starts the game at its path and ends the director; the flow stops
    // when the game cannot be started.
    void launchGame();
    // startInstall, with the choice to keep the partial download when clean.
    void beginInstall(bool clean, bool keepPartialDownload);
    // The choice between a found archive, the installed game and a download.
    void decide(bool clean, bool gameExists, bool archiveExists);
    // With an update key: an update whose download an earlier start began
    // (the pending record) is the package from now on.
    void adoptPendingUpdate();
    // With an update key: asks the package host for a signed update before
    // deciding (UpdateCheck), then decides with its answer.
    void startUpdateCheck(bool gameExists);
    void onUpdateChecked(const UpdateCheck::Answer& answer, bool gameExists);
    // Shows nothing itself: logs the failure and schedules the next attempt
    // at the pace of the failures so far. progressed: bytes arrived since the
    // last failure.
    // keepPackage: "lorn.zip" matched its digest and only its extraction is
    // tried again.
    void scheduleRetry(engine::extension::FailureCode code, const std::string& reason, bool progressed,
                       bool keepPackage);
    // "lorn/lorn.exe" is there and no move phase is unsettled.
    bool installedGameReady() const;
    // Whether the last download attempt brought enough to start the retry
    // pace over.
    bool transferProgressed() const;
    // Shows a status text in the status line when the scene has one; the
    // text always goes to the engine log.
    void showStatus(const std::string& text);
    // The close menu and the minimise button in the top right corner.
    void addWindowButtons(const engine::Size& visible, const engine::Vec2& origin);
    void onCloseClicked();
    void onMinimizeClicked();
    // The two lines a picture that cannot be loaded prints.
    static void printLoadFailure(const char* names);
    void setProgressPercentage(float percent);
    std::string gameExecutablePath() const;
    // The second, smaller line on the status line's row, right-aligned to
    // the bar's right end: an item of a menu of its own (clickable only
    // while waiting to retry), its label the text.
    void addDetailLine(float rightX, float y);
    // Shows text on the detail line, hidden when empty; logs changes.
    void showDetail(const std::string& text);
    // The detail line for the state the flow is in now (downloading or
    // waiting); runs with every progress report and a few times a second.
    void refreshDetail();
    // The bar after a failure whose retry downloads again: what is on disk
    // of the expected size.
    void showBarFromDisk(bool partialKept);
    // Whether the user's language is Chinese.
    static bool chineseUser();

    const engine::extension::PackageSettings settings_;
    // The update check of this run, kept until the scene goes (its downloader
    // may still be in its own callback when it answers).
    std::unique_ptr<UpdateCheck> updateCheck_;
    bool updateChecked_ = false;
    // The package in use is an accepted update's, and the game it would
    // replace may be installed: a failure starts that game instead.
    bool updating_ = false;
    // The digest of the update whose download an earlier start began, as
    // adoptPendingUpdate read it at this start.
    std::optional<engine::extension::Sha256Digest> pendingDigest_;
    InstallState state_ = InstallState::Recovering;
    std::string launcherFolder_;
    int consecutiveFailures_ = 0;
    bool gameStarted_ = false;
    // Created once and kept until the scene goes at shutdown; a running
    // extraction holds a reference of its own until its result is delivered.
    engine::extension::QNAssetsManager* assetsManager_ = nullptr;
    // The download attempt's bytes as last reported, and the package's
    // length (-1: unknown).
    int64_t bytesOnDisk_ = 0;
    int64_t bytesExpected_ = -1;
    TransferRate rate_;
    // When the scheduled attempt starts, and what it runs ("retry_install").
    std::chrono::steady_clock::time_point retryAt_;
    std::function<void()> retryAction_;
    std::string detailText_;
    // Children of the detail line's menu, kept by the scene's tree.
    engine::MenuItem* detailItem_ = nullptr;
    engine::Label* detailLabel_ = nullptr;
    std::string parentWindowId_;
    std::string token_;
    std::string source_;
};
