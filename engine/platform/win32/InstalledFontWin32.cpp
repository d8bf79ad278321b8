// Win32: GDI's font mapper picks the face, as it does for every program that
// asks for a family by name (its substitutes make "Helvetica" Arial); the
// face's file comes from the list of installed fonts in the registry, read
// only: the machine's list, then the user's own installations.
#include <windows.h>

#include <cwctype>
#include <vector>

#include "engine/base/Log.h"
#include "engine/platform/InstalledFont.h"
#include "engine/platform/win32/WideText.h"

namespace engine {

namespace {

constexpr const wchar_t* kFontList = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::wstring lowerCase(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring trimmed(const std::wstring& text) {
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) return L"";
    return text.substr(first, text.find_last_not_of(L' ') - first + 1);
}

// Whether a font list entry's name ("Arial (TrueType)", "Cambria & Cambria
// Math (TrueType)") names the face: the part before the kind in
// parentheses, split at " & ", one of them equal to the face, ignoring case.
bool entryNamesFace(const std::wstring& entry, const std::wstring& face) {
    std::wstring names = entry.substr(0, entry.rfind(L" ("));
    std::size_t start = 0;
    while (true) {
        const std::size_t end = names.find(L" & ", start);
        if (lowerCase(trimmed(names.substr(start, end - start))) == face) return true;
        if (end == std::wstring::npos) return false;
        start = end + 3;
    }
}

std::wstring fontsFolder() {
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return L"";
    return std::wstring(windows, length) + L"\\Fonts\\";
}

// The file of the face in one font list, empty when it lists none. Entries
// hold a file name in the Fonts folder or a full path.
std::wstring fileInList(HKEY root, const std::wstring& face) {
    HKEY list = nullptr;
    if (RegOpenKeyExW(root, kFontList, 0, KEY_QUERY_VALUE, &list) != ERROR_SUCCESS) return L"";
    DWORD longestName = 0, longestData = 0;
    std::wstring found;
    if (RegQueryInfoKeyW(list, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                         &longestData, nullptr, nullptr) == ERROR_SUCCESS) {
        std::vector<wchar_t> name(longestName + 1);
        std::vector<BYTE> data(longestData + sizeof(wchar_t));
        for (DWORD index = 0; found.empty(); ++index) {
            DWORD nameLength = static_cast<DWORD>(name.size());
            DWORD dataLength = static_cast<DWORD>(data.size() - sizeof(wchar_t));
            DWORD type = 0;
            const LSTATUS status = RegEnumValueW(list, index, name.data(), &nameLength, nullptr, &type,
                                                 data.data(), &dataLength);
            if (status == ERROR_NO_MORE_ITEMS) break;
            if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) continue;
            if (!entryNamesFace(std::wstring(name.data(), nameLength), face)) continue;
            // Registry strings need not end with a terminator.
            std::wstring file(reinterpret_cast<const wchar_t*>(data.data()), dataLength / sizeof(wchar_t));
            file = file.substr(0, file.find(L'\0'));
            if (type == REG_EXPAND_SZ) {
                wchar_t expanded[MAX_PATH] = {};
                const DWORD length = ExpandEnvironmentStringsW(file.c_str(), expanded, MAX_PATH);
                if (length == 0 || length > MAX_PATH) continue;
                file = expanded;
            }
            if (file.empty()) continue;
            const bool fullPath = file.find(L':') != std::wstring::npos || file.compare(0, 2, L"\\\\") == 0;
            found = fullPath ? file : fontsFolder() + file;
        }
    }
    RegCloseKey(list);
    return found;
}

// The face GDI draws a request with. Generic families ask the mapper for a
// kind of face instead of a name; no name at all is the GUI's own font.
std::wstring mappedFace(const std::string& family, bool* generic) {
    LOGFONTW request{};
    const std::string wanted = narrow(lowerCase(widen(family)));
    *generic = true;
    if (wanted.empty()) {
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof request, &request);
    } else if (wanted == "sans-serif" || wanted == "sans") {
        request.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    } else if (wanted == "serif") {
        request.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    } else if (wanted == "monospace" || wanted == "mono") {
        request.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    } else {
        *generic = false;
        const std::wstring name = widen(family);
        // Longer names are no face name GDI knows; the mapper then picks.
        if (name.size() < LF_FACESIZE) name.copy(request.lfFaceName, name.size());
    }
    request.lfCharSet = DEFAULT_CHARSET;
    // FreeType reads outline fonts; the old bitmap ones would do poorly.
    request.lfOutPrecision = OUT_TT_PRECIS;
    request.lfHeight = -12;
    std::wstring face;
    HFONT font = CreateFontIndirectW(&request);
    HDC context = CreateCompatibleDC(nullptr);
    if (font != nullptr && context != nullptr) {
        HGDIOBJ previous = SelectObject(context, font);
        wchar_t name[LF_FACESIZE] = {};
        if (GetTextFaceW(context, LF_FACESIZE, name) > 0) face.assign(name, wcsnlen(name, LF_FACESIZE));
        SelectObject(context, previous);
    }
    if (context != nullptr) DeleteDC(context);
    if (font != nullptr) DeleteObject(font);
    return face;
}

std::wstring fileOfFace(const std::wstring& face) {
    const std::wstring wanted = lowerCase(face);
    std::wstring file = fileInList(HKEY_LOCAL_MACHINE, wanted);
    if (file.empty()) file = fileInList(HKEY_CURRENT_USER, wanted);
    return file;
}

}  // namespace

std::string installedFontFile(const std::string& family) {
    bool generic = true;
    const std::wstring face = mappedFace(family, &generic);
    if (face.empty()) {
        log("system font: GDI has no font for %s", family.c_str());
        return "";
    }
    const std::string faceName = narrow(face);
    if (!generic && lowerCase(face) != lowerCase(widen(family))) {
        log("system font: %s is not installed; drawing with %s", family.c_str(), faceName.c_str());
    }
    std::wstring file = fileOfFace(face);
    if (file.empty()) {
        // A face without a listed file (one a program added for itself): the
        // GUI's own font stands in.
        bool unused = true;
        const std::wstring fallback = mappedFace("", &unused);
        if (!fallback.empty() && fallback != face) file = fileOfFace(fallback);
        if (file.empty()) {
            log("system font: no installed font file draws %s", faceName.c_str());
            return "";
        }
        log("system font: %s has no font file of its own; drawing with %s", faceName.c_str(),
            narrow(fallback).c_str());
    }
    return narrow(file);
}

}  // namespace engine
