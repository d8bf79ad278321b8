#pragma once

#include <string>

namespace engine {

// Engine paths are UTF-8 with '/' separators; the Win32 calls take UTF-16
// with backslashes. Names relative to a folder handle go to the native calls,
// which know no '/' at all, so the conversion is done for every path alike.
// Empty with *ok false for text that is not UTF-8.
std::wstring windowsPath(const std::string& path, bool* ok = nullptr);

// The engine form of a path the system gave: UTF-8, '/' separators, without
// the "\\?\" prefix of a final path ("\\?\UNC\server\share" becomes
// "//server/share").
std::string enginePath(const std::wstring& path);

}  // namespace engine
