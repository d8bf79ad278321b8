#pragma once

#include <string>
#include <vector>

// The launcher's icon as it travels in Resources/ (scripts/make_artwork.py
// draws it; src/win32/Lornfell.ico holds the same pictures for the Windows
// executable): one square PNG per size, named by its size.
namespace launcher_icon {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};
// The size desktop entries name: the largest, which menus and desktops scale
// down from.
constexpr int kDesktopEntrySize = 256;

// The picture of one size, relative to Resources/.
inline std::string picture(int size) {
    return "icon/lornfell_" + std::to_string(size) + ".png";
}

// Every size, smallest first, relative to Resources/.
inline std::vector<std::string> pictures() {
    std::vector<std::string> names;
    for (int size : kSizes) names.push_back(picture(size));
    return names;
}

}  // namespace launcher_icon
