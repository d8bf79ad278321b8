// Family names to font files through GDI's mapper and the installed fonts
// list. The file found must hold the very font GDI draws the family with:
// GDI hands out that font's bytes (GetFontData), which the file must equal.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/platform/InstalledFont.h"
#include "engine/platform/win32/WideText.h"

namespace {

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream file(engine::widen(path).c_str(), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The whole font file GDI maps a face name to (a collection whole).
std::vector<char> bytesGdiDrawsWith(const std::string& family) {
    LOGFONTW request{};
    const std::wstring name = engine::widen(family);
    // A name too long for any face names none.
    if (name.size() < LF_FACESIZE) name.copy(request.lfFaceName, name.size());
    request.lfCharSet = DEFAULT_CHARSET;
    request.lfOutPrecision = OUT_TT_PRECIS;
    request.lfHeight = -12;
    HFONT font = CreateFontIndirectW(&request);
    HDC context = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(context, font);
    const DWORD collection = 0x66637474;  // 'ttcf', byte-swapped as GDI wants table tags
    DWORD table = collection;
    DWORD size = GetFontData(context, table, 0, nullptr, 0);
    if (size == GDI_ERROR) size = GetFontData(context, table = 0, 0, nullptr, 0);
    std::vector<char> bytes;
    if (size != GDI_ERROR) {
        bytes.resize(size);
        GetFontData(context, table, 0, bytes.data(), size);
    }
    SelectObject(context, previous);
    DeleteDC(context);
    DeleteObject(font);
    return bytes;
}

int CALLBACK takeFirstTrueTypeFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM out) {
    if ((type & TRUETYPE_FONTTYPE) == 0 || font->lfFaceName[0] == L'@') return 1;
    *reinterpret_cast<std::wstring*>(out) = font->lfFaceName;
    return 0;
}

// The first TrueType family GDI lists: one that is certainly installed.
std::string anInstalledFamily() {
    LOGFONTW all{};
    all.lfCharSet = DEFAULT_CHARSET;
    std::wstring found;
    HDC context = CreateCompatibleDC(nullptr);
    EnumFontFamiliesExW(context, &all, takeFirstTrueTypeFamily, reinterpret_cast<LPARAM>(&found), 0);
    DeleteDC(context);
    return engine::narrow(found);
}

TEST(InstalledFont, ANamedFamilyGivesTheFileOfTheFontGdiDrawsItWith) {
    const std::string installed = anInstalledFamily();
    ASSERT_FALSE(installed.empty());
    // Installed, known under another name ("Helvetica" is a substitute on
    // Windows), not installed, longer than any face name.
    for (const std::string& family :
         {installed, std::string("Helvetica"), std::string("No Such Family 7f3a"),
          std::string("A family name far longer than the 31 characters of a face")}) {
        const std::string path = engine::installedFontFile(family);
        ASSERT_FALSE(path.empty()) << family;
        const std::vector<char> bytes = fileBytes(path);
        EXPECT_FALSE(bytes.empty()) << family << " -> " << path;
        EXPECT_TRUE(bytes == bytesGdiDrawsWith(family)) << family << " -> " << path;
    }
}

TEST(InstalledFont, GenericFamiliesAndNoNameGetAFontFile) {
    for (const char* family : {"sans-serif", "serif", "monospace", ""}) {
        const std::string path = engine::installedFontFile(family);
        EXPECT_FALSE(fileBytes(path).empty()) << family << " -> " << path;
    }
}

}  // namespace
