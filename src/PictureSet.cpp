/*
 * Puts the double-size folder first in the picture search, then checks that each listed picture
 * resolves into it. The first one that doesn't restores the previous order, so the two densities
 * never mix.
 */
#include "src/PictureSet.h"

#include "engine/platform/FileUtils.h"

const std::vector<std::string>& PictureSet::names() {
    static const std::vector<std::string> pictures = {
        "background.png", "common_icon_guanbi.png", "common_icon_guanbi_sel.png", "common_btn_smallest.png",
        "gift_tips.png",  "progress_bg.png",        "progress_fore.png",          "gift.png"};
    return pictures;
}

bool PictureSet::preferLarge(std::string* missing) {
    engine::FileUtils* files = engine::FileUtils::instance();
    const std::vector<std::string> previous = files->getResolutionOrder();
    files->setResolutionOrder({kLargeFolder});
    const std::string folderEnd = std::string("/") + kLargeFolder + "/";
    for (const std::string& name : names()) {
        // For "gift.png" found as "res/2x/gift.png", 15 - 8 - 4 = 3 is where "/2x/" must stand.
        // The length test comes first because the unsigned subtraction would wrap on a short or
        // empty path.
        const std::string path = files->resolvePath(name);
        // A search path earlier in the list may hold only the smaller one.
        const bool large =
            path.size() > name.size() + folderEnd.size() &&
            path.compare(path.size() - name.size() - folderEnd.size(), folderEnd.size(), folderEnd) == 0;
        if (!large) {
            if (missing != nullptr) *missing = name;
            files->setResolutionOrder(previous);
            return false;
        }
    }
    return true;
}
