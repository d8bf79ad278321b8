// The small Win32 services whose answers the portable code relies on:
// address literals, code pages, calendar time, file error texts, the clock.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/platform/AddressLiteral.h"
#include "engine/platform/Clock.h"
#include "engine/platform/CodePage.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FileError.h"
#include "engine/platform/UtcTime.h"

namespace {

TEST(PlatformWin32, AddressLiteralsAreTheStrictForms) {
    struct Case {
        const char* text;
        bool ipv4;
        bool ipv6;
    };
    // The refused forms are ones looser parsers may take: three parts, a hexadecimal part, a part
    // above 255, brackets, a scope after '%', a port. A host name and empty text are neither kind.
    const Case cases[] = {
        {"127.0.0.1", true, false},  {"1.2.3", false, false},      {"0x7f.0.0.1", false, false},
        {"256.0.0.1", false, false}, {"::1", false, true},         {"[::1]", false, false},
        {"fe80::1%1", false, false}, {"1.2.3.4:80", false, false}, {"packages.example.com", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::isIpv4Literal(c.text), c.ipv4) << c.text;
        EXPECT_EQ(engine::isIpv6Literal(c.text), c.ipv6) << c.text;
    }
}

TEST(PlatformWin32, CodePage936HoldsChineseButNoLatinAccents) {
    // One character becomes two bytes in this code page, while "A" below stays one.
    EXPECT_EQ(engine::encodeInCodePage(936, U'中'), "\xD6\xD0");
    EXPECT_EQ(engine::encodeInCodePage(936, U'A'), "A");
    // An empty result means the code page lacks the character.
    EXPECT_EQ(engine::encodeInCodePage(936, U'\u00C5'), "");  // no best-fit "A"
    // 65001 is UTF-8. The character lies above U+FFFF, so it takes two UTF-16 units on Windows and
    // must still come out as one four-byte sequence.
    EXPECT_EQ(engine::encodeInCodePage(65001, U'\U0001F600'), "\xF0\x9F\x98\x80");
}

TEST(PlatformWin32, UtcTimeAcrossTheCalendar) {
    engine::UtcTime time;
    ASSERT_TRUE(engine::utcTime(1798200000, &time));  // 2026-12-25T12:00:00Z
    EXPECT_EQ(time.year, 2026);
    EXPECT_EQ(time.month, 12);
    EXPECT_EQ(time.day, 25);
    EXPECT_EQ(time.hour, 12);
    // Minus one day from the start of 1970 is 1969-12-31, so negative times must round to the
    // right day.
    ASSERT_TRUE(engine::utcTime(-86400, &time));
    EXPECT_EQ(time.year, 1969);
    EXPECT_EQ(time.day, 31);
    // Windows file times start in 1601, about 11.6 thousand million seconds before 1970; 20
    // thousand million lies well outside and must fail rather than wrap.
    EXPECT_FALSE(engine::utcTime(-20000000000LL, &time));  // before 1601
}

TEST(PlatformWin32, FileErrorsReadLikeOneLineOfText) {
    const engine::FileError missing = engine::FileError::fromSystem(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing.kind(), engine::FileError::Kind::NotFound);
    const std::string text = missing.text();
    // Stops here on empty text, because back() below needs at least one character.
    ASSERT_FALSE(text.empty());
    // Windows ends its own messages with a full stop and a line break; both must be gone so the
    // text fits inside a longer line.
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.');
    EXPECT_EQ(engine::FileError::fromSystem(ERROR_DISK_FULL).kind(), engine::FileError::Kind::NoRoom);
}

TEST(PlatformWin32, SleepingReachesTheDeadlineAndTheExecutableKnowsItself) {
    // A fiftieth of the frequency is 20 ms: at 10,000,000 ticks a second, 200,000 ticks ahead.
    const std::int64_t deadline = engine::performanceCounter() + engine::performanceFrequency() / 50;
    engine::sleepUntilCounter(deadline);
    // Waking late is allowed, waking early is not.
    EXPECT_GE(engine::performanceCounter(), deadline);

    const std::string self = engine::executablePath();
    // Paths inside the engine use forward slashes, so the system's backslashes must have been
    // converted.
    EXPECT_EQ(self.find('\\'), std::string::npos) << self;
    EXPECT_NE(self.find("test_platform_win32.exe"), std::string::npos) << self;
    EXPECT_FALSE(engine::processArguments().empty());
}

}  // namespace
