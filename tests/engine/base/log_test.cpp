// The engine log: whole lines with a line feed appended, long lines intact, UTF-8 unchanged.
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
    EXPECT_EQ(gLines[1], "GLView::centerWindow\n\n");
    EXPECT_EQ(gLines[2], longText + "\n");
    EXPECT_EQ(gLines[3], "安装失败:7\n");
    EXPECT_EQ(written, gLines[0] + gLines[1] + gLines[2] + gLines[3] + "not collected\n");
}

}  // namespace
}  // namespace engine
