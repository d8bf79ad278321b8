// The engine log: whole lines with a line feed appended, long lines intact,
// UTF-8 unchanged, control characters from outside shown as escapes.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Log.h"

namespace engine {
namespace {

std::mutex gLinesMutex;
std::vector<std::string> gLines;

void collect(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(gLinesMutex);
    gLines.emplace_back(text, length);
}

std::vector<std::string> gWritten;

void keep(const char* text, std::size_t length) {
    gWritten.emplace_back(text, length);
}

TEST(Log, WritesWholeLinesWithALineFeedAppended) {
    gLines.clear();
    ::testing::internal::CaptureStdout();
    setLogSink(&collect);
    const std::string longText(40000, 'x');
    log("onProgress... %d%%", 42);
    log("GLView::centerWindow\n");
    log("%s", longText.c_str());
    log("安装失败:%d", 7);
    setLogSink(nullptr);
    log("not collected");
    const std::string written = ::testing::internal::GetCapturedStdout();

    ASSERT_EQ(gLines.size(), 4u);
    EXPECT_EQ(gLines[0], "onProgress... 42%\n");
    EXPECT_EQ(gLines[1], "GLView::centerWindow\n") << "a final line feed makes no empty line";
    EXPECT_EQ(gLines[2], longText + "\n");
    EXPECT_EQ(gLines[3], "安装失败:7\n");
    EXPECT_EQ(written, gLines[0] + gLines[1] + gLines[2] + gLines[3] + "not collected\n");
}

TEST(Log, TextFromOutsideCannotStartALineOfItsOwn) {
    struct Case {
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"plain", "plain\n"},
        {"", "\n"},
        {"one\n", "one\n"},
        {"two\n\n", "two\\n\n"},
        {"lorn/a.txt\n2026-12-15T12:00:00.000Z onSuccess...",
         "lorn/a.txt\\n2026-12-15T12:00:00.000Z onSuccess...\n"},
        // A tab separates fields and cannot start a line: it stays.
        {"cr\rtab\tesc\x1b[2Jdel\x7f\v", "cr\\rtab\tesc\\x1b[2Jdel\\x7f\\x0b\n"},
        {std::string("nul\0byte", 8), "nul\\x00byte\n"},
        {"正在下载 50% ß é", "正在下载 50% ß é\n"},
        // Bytes that are no UTF-8: a lone continuation byte, a cut sequence,
        // an overlong form, a surrogate.
        {"a\x80z", "a\\x80z\n"},
        {"a\xe6\xad", "a\\xe6\\xad\n"},
        {"\xc0\xaf", "\\xc0\\xaf\n"},
        {"\xed\xa0\x80", "\\xed\\xa0\\x80\n"},
        {"back\\slash", "back\\slash\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(logLine(c.text.data(), c.text.size()), c.line) << c.text;

    // Through log() the same line reaches the output and the sink.
    gWritten.clear();
    gLines.clear();
    setLogOutput(&keep);
    setLogSink(&collect);
    log("member %s failed", "evil\nname");
    setLogSink(nullptr);
    setLogOutput(nullptr);
    ASSERT_EQ(gWritten.size(), 1u);
    EXPECT_EQ(gWritten[0], "member evil\\nname failed\n");
    ASSERT_EQ(gLines.size(), 1u);
    EXPECT_EQ(gLines[0], gWritten[0]);
}

}  // namespace
}  // namespace engine
