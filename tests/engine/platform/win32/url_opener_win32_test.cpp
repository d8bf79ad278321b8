// The shell runs programs and opens files as readily as it opens addresses:
// only text with a scheme of its own gets there, never a path or a file URL.
#include <gtest/gtest.h>

#include "engine/platform/UrlOpener.h"

namespace {

TEST(UrlOpener, RefusesWhatIsNoWebAddress) {
    for (const char* text : {"", "notepad", "C:\\windows\\notepad.exe", "c:notepad.exe",
                             "\\\\server\\share\\setup.exe", "file:///C:/windows/notepad.exe",
                             "FILE:C:/windows/notepad.exe", "1http://example.invalid/", ":x"}) {
        EXPECT_FALSE(engine::openUrl(text)) << text;
    }
}

}  // namespace
