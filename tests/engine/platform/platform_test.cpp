// The portable platform arithmetic and the Linux services behind it: frame
// pacing, delta times, the clock, languages, versions, the executable,
// centring, resolution policies and opening URLs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engine/platform/Clock.h"
#include "engine/platform/CodePage.h"
#include "engine/platform/Executable.h"
#include "engine/platform/FramePacing.h"
#include "engine/app/GLViewImpl.h"
#include "engine/platform/Language.h"
#include "engine/2d/ResolutionPolicy.h"
#include "engine/platform/ScreenGeometry.h"
#include "engine/platform/UrlOpener.h"
#include "tests/support/FileHelpers.h"
#include "tests/support/TempDir.h"

using namespace engine;

namespace {

constexpr int64_t kNanoFrequency = 1000000000;
constexpr int64_t kMs = 1000000;  // counter ticks per millisecond at 1 GHz

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // Copied before the change below, since setenv() and unsetenv() may invalidate what
        // getenv() returned.
        const char* old = std::getenv(name);
        if (old != nullptr) {
            hadOld_ = true;
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (hadOld_) {
            setenv(name_.c_str(), old_.c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    // Keeps a variable that was unset apart from one that was empty, so the destructor restores
    // the right one of the two.
    bool hadOld_ = false;
    std::string old_;
};

}  // namespace

// 1.0f / 60 is about 0.0166666675, which times 1e9 gives 16666667.5; floats of that size are whole
// numbers, so the product rounds to 16666668, where a double cut to an integer would give
// 16666667. At 10 MHz the product is about 166666.67 and its fraction is cut off.
TEST(FramePacing, IntervalTicksAreComputedInSinglePrecision) {
    EXPECT_EQ(frameIntervalTicks(1.0f / 60, kNanoFrequency), 16666668);
    EXPECT_EQ(frameIntervalTicks(1.0f / 60, 10000000), 166666);
    EXPECT_EQ(frameIntervalTicks(0.25f, kNanoFrequency), 250000000);
    EXPECT_EQ(frameIntervalTicks(0.0f, kNanoFrequency), 0);
}

// frameWait() gives the counter value to sleep until, lastDue plus one interval, or 0 when the
// frame is already due. The boundary counts as due: with one tick left the frame still waits, with
// none it runs.
TEST(FramePacing, WaitsUntilOneIntervalAfterThePreviousFrameWasFoundDue) {
    const int64_t interval = frameIntervalTicks(1.0f / 60, kNanoFrequency);
    struct Case {
        const char* what;
        int64_t lastDue;
        int64_t now;
        bool due;
        int64_t deadline;
    };
    const Case cases[] = {
        {"a 5 ms frame sleeps to the deadline", 0, 5 * kMs, false, interval},
        {"2 ms remaining still sleeps, never spins", 0, interval - 2 * kMs, false, interval},
        {"1 tick remaining", 100, 100 + interval - 1, false, 100 + interval},
        {"exactly one interval is due", 0, interval, true, 0},
        {"a late frame is due at once", 0, interval + 40 * kMs, true, 0},
        {"the same instant is not due", 7 * kMs, 7 * kMs, false, 7 * kMs + interval},
    };
    for (const Case& c : cases) {
        FrameWait wait = frameWait(c.lastDue, c.now, interval);
        EXPECT_EQ(wait.due, c.due) << c.what;
        EXPECT_EQ(wait.deadline, c.deadline) << c.what;
    }
}

TEST(FramePacing, LateFramesDoNotBunchUp) {
    // A loop that wakes up 3 ms late after every sleep and takes 20 ms for
    // one slow frame: frames stay at least one interval apart.
    const int64_t interval = frameIntervalTicks(1.0f / 60, kNanoFrequency);
    int64_t now = 0;
    int64_t lastDue = 0;
    std::vector<int64_t> starts;
    // A pass either sleeps, waking 3 ms after the deadline, or runs a frame and adds the time it
    // took. Frames start about 19.67 ms apart, except after the fourth: its 20 ms have used up the
    // interval, so the fifth is due at once and starts 20 ms after it.
    while (starts.size() < 10) {
        FrameWait wait = frameWait(lastDue, now, interval);
        if (!wait.due) {
            now = wait.deadline + 3 * kMs;
            continue;
        }
        // Counting from the actual start and not from the missed deadline is what keeps the next
        // frame a full interval away.
        lastDue = now;
        starts.push_back(now);
        now += starts.size() == 4 ? 20 * kMs : 5 * kMs;
    }
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_GE(starts[i] - starts[i - 1], interval) << "frame " << i;
}

TEST(FramePacing, CounterToNanosecondsAndDeltas) {
    // At 1 GHz a tick is a nanosecond; at 10 MHz it is 100, so 10000001 ticks make 1000000100.
    EXPECT_EQ(counterToNanoseconds(123456789, kNanoFrequency), 123456789);
    EXPECT_EQ(counterToNanoseconds(10000001, 10000000), 1000000100);
    // Large counters do not overflow: c * 1e9 alone would.
    EXPECT_EQ(counterToNanoseconds(9000000000000000, 10000000), 900000000000000000);

    // Deltas are cut to whole microseconds: 16666667 ns become 16666 us, and 999 ns become 0.
    EXPECT_FLOAT_EQ(frameDeltaSeconds(0, 16666667), 0.016666f);
    EXPECT_FLOAT_EQ(frameDeltaSeconds(1000, 1000 + 250000000), 0.25f);
    EXPECT_EQ(frameDeltaSeconds(0, 999), 0.0f);
    EXPECT_EQ(frameDeltaSeconds(5000000, 1000000), 0.0f) << "a clock that stepped back";
}

TEST(Clock, IsMonotonicAndSleepsUntilTheDeadline) {
    EXPECT_EQ(performanceFrequency(), kNanoFrequency);
    int64_t start = performanceCounter();
    int64_t deadline = start + 3 * kMs;
    sleepUntilCounter(deadline);
    int64_t after = performanceCounter();
    EXPECT_GE(after, deadline);
    sleepUntilCounter(start);  // already passed: returns at once
    EXPECT_GE(performanceCounter(), after);
}

TEST(CodePage, CharactersAreEncodedOrRefused) {
    struct Case {
        unsigned codePage;
        char32_t codePoint;
        std::string expected;
    };
    const Case cases[] = {
        {936, U'\u4E2D', "\xD6\xD0"},  // the GB2312 code a font's table is indexed by
        {936, U'A', "A"},
        {936, U'\U0001F600', ""},  // outside the code page
        {936, 0x110000, ""},       // not a character at all
        {4000000000u, U'A', ""},   // no such code page
    };
    for (const Case& c : cases)
        EXPECT_EQ(encodeInCodePage(c.codePage, c.codePoint), c.expected)
            << c.codePage << " U+" << std::hex << static_cast<unsigned>(c.codePoint);
}

// The name is first cut to a code, then the code is mapped to a language, and the fallbacks
// differ. "C", "POSIX", an empty name and the three-letter "fil" already give the code "en"; "sr"
// keeps its code and turns to English only in the second step. "PT_br" shows that case is ignored,
// and both "nb" and "nn" mean Norwegian.
TEST(Language, LocaleNamesMapToCodesAndLanguages) {
    struct Case {
        const char* locale;
        const char* code;
        LanguageType language;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de", LanguageType::German},
        {"zh_CN.GB18030", "zh", LanguageType::Chinese},
        {"fr", "fr", LanguageType::French},
        {"it_IT@euro", "it", LanguageType::Italian},
        {"es_ES", "es", LanguageType::Spanish},
        {"nl_BE", "nl", LanguageType::Dutch},
        {"ru_RU.KOI8-R", "ru", LanguageType::Russian},
        {"ko_KR", "ko", LanguageType::Korean},
        {"ja_JP", "ja", LanguageType::Japanese},
        {"hu_HU", "hu", LanguageType::Hungarian},
        {"PT_br", "pt", LanguageType::Portuguese},
        {"ar_EG", "ar", LanguageType::Arabic},
        {"nb_NO", "nb", LanguageType::Norwegian},
        {"nn_NO", "nn", LanguageType::Norwegian},
        {"pl_PL", "pl", LanguageType::Polish},
        {"tr_TR", "tr", LanguageType::Turkish},
        {"uk_UA", "uk", LanguageType::Ukrainian},
        {"ro_RO", "ro", LanguageType::Romanian},
        {"bg_BG", "bg", LanguageType::Bulgarian},
        {"be_BY", "be", LanguageType::Belarusian},
        {"en_GB.UTF-8", "en", LanguageType::English},
        {"sr@latin", "sr", LanguageType::English},
        {"C", "en", LanguageType::English},
        {"POSIX", "en", LanguageType::English},
        {"C.UTF-8", "en", LanguageType::English},
        {"", "en", LanguageType::English},
        {"fil_PH", "en", LanguageType::English},
    };
    for (const Case& c : cases) {
        std::string code = languageCodeFromLocaleName(c.locale);
        EXPECT_EQ(code, c.code) << c.locale;
        EXPECT_EQ(languageFromCode(code), c.language) << c.locale;
    }
}

// LC_ALL goes before LC_MESSAGES, and that before LANG, as POSIX has it. LANG stays set for the
// whole test, while the other two are restored at the end of their block.
TEST(Language, UserLocaleFollowsTheEnvironmentPrecedence) {
    ScopedEnv lang("LANG", "de_DE.UTF-8");
    {
        ScopedEnv all("LC_ALL", nullptr);
        ScopedEnv messages("LC_MESSAGES", "");
        EXPECT_EQ(userLocaleName(), "de_DE.UTF-8") << "empty values are skipped";
    }
    {
        ScopedEnv all("LC_ALL", "");
        ScopedEnv messages("LC_MESSAGES", "fr_FR");
        EXPECT_EQ(userLocaleName(), "fr_FR");
    }
    {
        ScopedEnv all("LC_ALL", "ja_JP");
        ScopedEnv messages("LC_MESSAGES", "fr_FR");
        EXPECT_EQ(userLocaleName(), "ja_JP");
    }
}

TEST(Executable, VersionTextAndPaths) {
    // A version has exactly four numbers from 0 to 65535, the range of 16 bits; leading zeros are
    // dropped, and the malformed texts below give an empty string.
    EXPECT_EQ(formatFourPartVersion("1.0.0.0"), "1.0.0.0");
    EXPECT_EQ(formatFourPartVersion("01.2.30.4"), "1.2.30.4");
    EXPECT_EQ(formatFourPartVersion("65535.0.0.1"), "65535.0.0.1");
    for (const char* bad :
         {"", "1.2.3", "1.2.3.4.5", "1.2.3.", "a.b.c.d", "1..2.3", "-1.2.3.4", "65536.0.0.0"}) {
        EXPECT_EQ(formatFourPartVersion(bad), "") << bad;
    }
    EXPECT_EQ(executableVersion(), LORNFELL_VERSION_STRING);

    std::string path = executablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    // equivalent() compares the files and not their spelling, so the first argument further down
    // may also be a relative path.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));

    std::vector<std::string> arguments = processArguments();
    ASSERT_FALSE(arguments.empty());
    EXPECT_TRUE(std::filesystem::equivalent(arguments.front(), path));
}

TEST(ScreenGeometry, CentresOnTheDesktopWithoutTheTaskBar) {
    const ScreenRect desktop{0, 0, 1920, 1080};
    const ScreenRect window{0, 0, 1070, 569};
    struct Case {
        const char* what;
        ScreenRect desktop;
        std::optional<ScreenRect> taskBar;
        ScreenRect window;
        ScreenPoint expected;
    };
    // Without a task bar x is (1920 - 1070) / 2 = 425 and y is (1080 - 569) / 2 = 255.5, cut to
    // 255. A bar along a whole edge shrinks the area first: 40 px at the top give 40 + (1040 -
    // 569) / 2 = 275, and 60 px at the left give 60 + (1860 - 1070) / 2 = 455. A bar that does not
    // lie along a whole edge changes nothing. The window's own position is ignored; its size
    // counts.
    const Case cases[] = {
        {"no task bar", desktop, std::nullopt, window, {425, 255}},
        {"40 px task bar at the bottom", desktop, ScreenRect{0, 1040, 1920, 1080}, window, {425, 235}},
        {"task bar at the top", desktop, ScreenRect{0, 0, 1920, 40}, window, {425, 275}},
        {"full-height task bar on the left", desktop, ScreenRect{0, 0, 60, 1080}, window, {455, 255}},
        {"full-height task bar on the right", desktop, ScreenRect{1860, 0, 1920, 1080}, window, {395, 255}},
        {"side task bar not spanning the desktop",
         desktop,
         ScreenRect{1860, 100, 1920, 900},
         window,
         {425, 255}},
        {"strip across the middle", desktop, ScreenRect{0, 500, 1920, 540}, window, {425, 255}},
        {"task bar elsewhere", desktop, ScreenRect{3000, 0, 3100, 1080}, window, {425, 255}},
        {"window already placed", desktop, std::nullopt, ScreenRect{700, 300, 1770, 869}, {425, 255}},
        {"second monitor's work area", ScreenRect{1920, 0, 3840, 1040}, std::nullopt, window, {2345, 235}},
        {"window wider than the desktop truncates toward zero",
         desktop,
         std::nullopt,
         ScreenRect{0, 0, 2001, 1081},
         {-40, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(centredWindowPosition(c.desktop, c.taskBar, c.window), c.expected) << c.what;
}

TEST(ScreenGeometry, SubtractionKeepsARectangle) {
    const ScreenRect d{0, 0, 100, 50};
    // Sides are left, top, right, bottom. The bar spans the full width and may reach past the
    // desktop, here to 60; what remains ends at its top, 40.
    EXPECT_EQ(subtractRect(d, ScreenRect{0, 40, 100, 60}), (ScreenRect{0, 0, 100, 40}));
    EXPECT_EQ(subtractRect(d, ScreenRect{-10, -10, 200, 100}), ScreenRect{}) << "covered entirely";
    EXPECT_EQ(subtractRect(d, ScreenRect{10, 0, 20, 50}), d) << "a full-height strip inside splits nothing";
    EXPECT_EQ(subtractRect(ScreenRect{}, ScreenRect{0, 0, 1, 1}), ScreenRect{});
}

TEST(ResolutionPolicy, ScalesAndViewportPerPolicy) {
    struct Case {
        const char* what;
        Size frame;
        Size design;
        ScalePolicy policy;
        float scaleX, scaleY;
        Size designAfter;
        Rect viewport;
    };
    const Size f(1070, 569);
    // The launcher's axis scales are 1070 / 480 = 2.2291667 and 569 / 320 = 1.778125. Cover takes
    // the larger for both, so the view is 713.33 high and starts at (569 - 713.33) / 2 = -72.17,
    // cut off above and below; Contain takes the smaller and leaves a margin. FixedHeight scales
    // by 500 / 320 = 1.5625 and changes the design width to 1000 / 1.5625 = 640; FixedWidth does
    // the same with the height, 500 / 2 = 250.
    const Case cases[] = {
        {"equal sizes, stretch", f, f, ScalePolicy::Stretch, 1, 1, f, Rect(0, 0, 1070, 569)},
        {"equal sizes, cover", f, f, ScalePolicy::Cover, 1, 1, f, Rect(0, 0, 1070, 569)},
        {"equal sizes, contain", f, f, ScalePolicy::Contain, 1, 1, f, Rect(0, 0, 1070, 569)},
        {"equal sizes, fixed height", f, f, ScalePolicy::FixedHeight, 1, 1, f, Rect(0, 0, 1070, 569)},
        {"equal sizes, fixed width", f, f, ScalePolicy::FixedWidth, 1, 1, f, Rect(0, 0, 1070, 569)},
        {"launcher cover", f, Size(480, 320), ScalePolicy::Cover, 2.2291667f, 2.2291667f, Size(480, 320),
         Rect(0, -72.166667f, 1070, 713.33333f)},
        {"launcher stretch", f, Size(480, 320), ScalePolicy::Stretch, 2.2291667f, 1.778125f, Size(480, 320),
         Rect(0, 0, 1070, 569)},
        {"fixed height", Size(1000, 500), Size(480, 320), ScalePolicy::FixedHeight, 1.5625f, 1.5625f,
         Size(640, 320), Rect(0, 0, 1000, 500)},
        {"fixed width", Size(960, 500), Size(480, 320), ScalePolicy::FixedWidth, 2, 2, Size(480, 250),
         Rect(0, 0, 960, 500)},
        {"contain centres horizontally", Size(1000, 500), Size(800, 600), ScalePolicy::Contain, 0.8333333f,
         0.8333333f, Size(800, 600), Rect(166.66667f, 0, 666.66667f, 500)},
        {"unset scales per axis", Size(1000, 500), Size(500, 500), ScalePolicy::Unset, 2, 1, Size(500, 500),
         Rect(0, 0, 1000, 500)},
    };
    for (const Case& c : cases) {
        DesignLayout layout = layoutDesign(c.frame, c.design, c.policy);
        EXPECT_NEAR(layout.scaleX, c.scaleX, 1e-5) << c.what;
        EXPECT_NEAR(layout.scaleY, c.scaleY, 1e-5) << c.what;
        EXPECT_NEAR(layout.designSize.width, c.designAfter.width, 1e-4) << c.what;
        EXPECT_NEAR(layout.designSize.height, c.designAfter.height, 1e-4) << c.what;
        EXPECT_NEAR(layout.viewport.origin.x, c.viewport.origin.x, 1e-3) << c.what;
        EXPECT_NEAR(layout.viewport.origin.y, c.viewport.origin.y, 1e-3) << c.what;
        EXPECT_NEAR(layout.viewport.size.width, c.viewport.size.width, 1e-3) << c.what;
        EXPECT_NEAR(layout.viewport.size.height, c.viewport.size.height, 1e-3) << c.what;
    }
}

TEST(ResolutionPolicy, VisibleAreaOfTheLauncher) {
    const Size frame(1070, 569), design(480, 320);
    DesignLayout cover = layoutDesign(frame, design, ScalePolicy::Cover);
    // At scale 2.2291667 the frame shows 569 / 2.2291667 = 255.25 of the 320 design units in
    // height, so the visible part starts at (320 - 255.25) / 2 = 32.37.
    Size visible = visibleSizeOf(frame, design, cover.scaleX, cover.scaleY, ScalePolicy::Cover);
    Vec2 origin = visibleOriginOf(frame, design, cover.scaleX, cover.scaleY, ScalePolicy::Cover);
    EXPECT_NEAR(visible.width, 479.99997f, 1e-4);
    EXPECT_NEAR(visible.height, 255.25233f, 1e-4);
    EXPECT_NEAR(origin.x, 0.0f, 1e-4);
    EXPECT_NEAR(origin.y, 32.373833f, 1e-4);

    DesignLayout contain = layoutDesign(frame, design, ScalePolicy::Contain);
    EXPECT_EQ(visibleSizeOf(frame, design, contain.scaleX, contain.scaleY, ScalePolicy::Contain), design);
    EXPECT_EQ(visibleOriginOf(frame, design, contain.scaleX, contain.scaleY, ScalePolicy::Contain),
              Vec2::ZERO);
}

TEST(UrlOpener, PassesTheUrlAsOneArgumentWithoutAShell) {
    // A stand-in xdg-open first on PATH records the arguments it receives.
    testsupport::TempDir dir("lornfell-url");
    std::string record = dir.file("args");
    std::string script = dir.file("xdg-open");
    // The script writes under a temporary name and renames at the end, so the record appears only
    // once it is complete.
    testsupport::writeFile(script, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       record + ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
    chmod(script.c_str(), 0755);
    // The old PATH stays behind the new folder because the script itself needs mv.
    std::string path = dir.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    ScopedEnv pathEnv("PATH", path.c_str());

    // Space, &, $(...), backquotes, ; and | would split the text or start commands if a shell read
    // it; the touch would then leave a file that the test looks for.
    const std::string url = "https://example.invalid/a b?x=1&y=$(touch " + dir.file("pwned") + ");`id`|cat";
    ASSERT_TRUE(openUrl(url));
    // The handler may still be running when openUrl() returns, so the record is awaited for up to
    // 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !testsupport::fileExists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(testsupport::fileExists(record));
    EXPECT_EQ(testsupport::readFile(record), url + "\n");
    EXPECT_FALSE(testsupport::fileExists(dir.file("pwned")));

    EXPECT_FALSE(openUrl("--help")) << "an option is no URL";
    EXPECT_FALSE(openUrl(""));
}

TEST(UrlOpener, ReportsFailureWhenNoHandlerExists) {
    testsupport::TempDir dir("lornfell-url-none");
    // PATH holds just an empty folder, so no xdg-open can be found and the failure to start it has
    // to come back to the caller.
    ScopedEnv pathEnv("PATH", dir.path().c_str());
    EXPECT_FALSE(openUrl("https://example.invalid/"));
}

TEST(KeyMap, GlfwKeysMapToEngineKeys) {
    // Pairs of GLFW key and engine code. Numbers without a counterpart, such as -1 and 500, give
    // 0; several keys may share a code, as 343 and 347 do, so the code does not tell which one was
    // pressed.
    const int cases[][2] = {
        {-1, 0},   {32, 59},  {39, 67},  {44, 72},   {57, 85}, {59, 87}, {61, 89},   {65, 124}, {90, 149},
        {91, 119}, {93, 121}, {96, 123}, {161, 123}, {162, 0}, {256, 6}, {257, 164}, {259, 7},  {265, 28},
        {269, 24}, {284, 1},  {290, 47}, {301, 58},  {302, 0}, {314, 0}, {320, 76},  {329, 85}, {330, 74},
        {336, 89}, {340, 12}, {343, 19}, {347, 19},  {348, 0}, {58, 0},  {500, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(GLViewImpl::engineKeyCode(c[0]), c[1]) << "GLFW key " << c[0];
}
