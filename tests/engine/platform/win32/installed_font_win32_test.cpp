// Family names to font files through GDI's mapper and the installed fonts
// list: every name, installed or not, ends at a file FreeType can open.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <string>

#include "engine/platform/InstalledFont.h"
#include "engine/platform/win32/WideText.h"

namespace {

bool isFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(engine::widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

TEST(InstalledFont, AnInstalledFamilyIsItsOwnFile) {
    const std::string path = engine::installedFontFile("Tahoma");
    ASSERT_TRUE(isFile(path)) << path;
    EXPECT_NE(lowerCase(path).find("tahoma"), std::string::npos) << path;
}

TEST(InstalledFont, EveryOtherNameGetsAStandIn) {
    // The engine's default family, generic families, a family nobody has,
    // a name longer than any face name, and none.
    for (const char* family : {"Helvetica", "sans-serif", "monospace", "No Such Family 7f3a",
                               "A family name far longer than the thirty-one characters of a face", ""}) {
        const std::string path = engine::installedFontFile(family);
        EXPECT_TRUE(isFile(path)) << family << " -> " << path;
    }
}

}  // namespace
