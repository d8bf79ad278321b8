#pragma once

#include <string>
#include <vector>

// The pictures the launcher scene draws, found through the file-system
// search paths, and the folder beside them ("2x/") that holds each of them
// at twice the pixels for scaled screens. A picture from one set shown at
// the other's density would come out at half or double its size, so the
// larger set is used whole or not at all.
class PictureSet {
public:
    static constexpr const char* kLargeFolder = "2x";

    static const std::vector<std::string>& names();

    // Makes the search find the larger pictures first when every picture
    // resolves into a "2x/" folder; otherwise leaves the search as it was,
    // puts the first picture without a larger version in missing and
    // returns false.
    static bool preferLarge(std::string* missing);
};
