#pragma once

// Where the launcher's install flow stands. The scene alone changes it, in
// one place that logs every change ("HelloWorld: install state <from> ->
// <to>"), so the log tells the flow's path through a run.
//
//   Recovering -> Deciding -> Extracting | Downloading | Launching | Stopped | Checking
//   Checking -> Downloading | Launching | Stopped (with an update key only)
//   Downloading -> Extracting | WaitingToRetry | Stopped
//   Extracting -> Launching | WaitingToRetry | Stopped
//   WaitingToRetry -> Recovering
//   Recovering -> WaitingToRetry (interrupted moves that cannot be finished yet)
//   Launching -> Stopped (the game did not start)
//
// Stopped waits for the player to close the window; Launching that started
// the game ends the director.
enum class InstallState {
    Recovering,      // finishing or undoing moves an earlier launcher was killed in
    Deciding,        // choosing between the archive, the installed game and a download
    Checking,        // asking the package host for a signed update (with an update key only)
    Extracting,      // verifying and unpacking "lorn.zip"
    Downloading,     // fetching the package
    WaitingToRetry,  // paused after a failure; the next attempt is scheduled
    Launching,       // writing the shortcuts and starting the game
    Stopped,         // a failure that trying again cannot fix is shown
};

inline const char* installStateName(InstallState state) {
    switch (state) {
        case InstallState::Recovering:
            return "recovering";
        case InstallState::Deciding:
            return "deciding";
        case InstallState::Checking:
            return "checking for an update";
        case InstallState::Extracting:
            return "extracting";
        case InstallState::Downloading:
            return "downloading";
        case InstallState::WaitingToRetry:
            return "waiting to retry";
        case InstallState::Launching:
            return "launching";
        case InstallState::Stopped:
            return "stopped";
    }
    return "unknown";
}
