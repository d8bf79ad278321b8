// The launcher's command line reader, the content-scale buckets, the window
// scale on scaled screens with its picture set, and the retry pace.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/platform/FileUtils.h"

#include "src/AppDelegate.h"
#include "src/CommandLineArgs.h"
#include "src/HelloWorldScene.h"
#include "src/PictureSet.h"
#include "src/WindowScale.h"
#include "tests/support/TempDir.h"

// The arguments are kept in a sorted set, and the first one that consists of the key, or of the
// key and a delimiter, supplies the value. Sorting decides between duplicates: ":" comes before
// "=", so "--token:b" wins over "--token=a" although it was given later. A missing key, a bare key
// and an empty value all give an empty string.
TEST(CommandLineArgs, LooksUpValuesInSortedOrder) {
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"equals sign", {"launcher", "--winid=123"}, "--winid", "123"},
        {"colon", {"launcher", "--winid:123"}, "--winid", "123"},
        {"colon sorts before equals", {"launcher", "--token=a", "--token:b"}, "--token", "b"},
        {"key alone", {"launcher", "--winid"}, "--winid", ""},
        {"empty value", {"launcher", "--winid="}, "--winid", ""},
        {"case-sensitive", {"launcher", "--WINID=5"}, "--winid", ""},
        {"longer key is another key", {"launcher", "--winidx=5", "--winid=7"}, "--winid", "7"},
        {"other delimiter", {"launcher", "--winid 5", "--winid/5"}, "--winid", ""},
        {"delimiters inside the value", {"launcher", "--token=a=b:c"}, "--token", "a=b:c"},
        {"UTF-8 value", {"launcher", "--source=\xe6\xba\x90"}, "--source", "\xe6\xba\x90"},
        {"the program never matches", {"--token=x"}, "--token", ""},
        {"no arguments at all", {}, "--token", ""},
        {"all three", {"launcher", "--source=FC", "--winid:66", "--token=t"}, "--source", "FC"},
    };
    for (const Case& c : cases) {
        CommandLineArgs args;
        args.parse(c.argv);
        // The second argument is a set of single characters, either of which may end the key. The
        // value starts after the first one, so "--token=a=b:c" gives "a=b:c".
        EXPECT_EQ(args.getValue(c.key, "=:"), c.expected) << c.what;
    }
}

TEST(CommandLineArgs, KeepsTheProgramAndASetOfArguments) {
    const char* argv[] = {"/opt/lornfell/lorn_launcher_zizez.exe", "--winid=1", "--token=t", "--winid=1",
                          "--source=s"};
    CommandLineArgs args;
    // Five entries including the program; the repeated --winid=1 collapses, which leaves three
    // arguments.
    args.parse(5, argv);
    EXPECT_EQ(args.getProgram(), "/opt/lornfell/lorn_launcher_zizez.exe");
    EXPECT_EQ(args.getArguments(), (std::set<std::string>{"--source=s", "--token=t", "--winid=1"}));
    EXPECT_EQ(args.getValue("--winid", "="), "1");
    EXPECT_EQ(args.getValue("--winid", ":"), "") << "only the given delimiters count";

    args.parse(std::vector<std::string>{});
    EXPECT_EQ(args.getProgram(), "");
    EXPECT_TRUE(args.getArguments().empty()) << "parsing again starts afresh";
}

TEST(AppDelegate, ContentScaleFollowsTheFrameHeight) {
    struct Case {
        float height;
        float scale;
    };
    // The upper edge belongs to the lower bucket: up to 320 gives 1, up to 768 gives 1024 / 480,
    // and above that 2048 / 480. The launcher's own height of 569 falls in the middle one.
    const Case cases[] = {
        {569, 1024.0f / 480}, {768, 1024.0f / 480}, {769, 2048.0f / 480}, {1536, 2048.0f / 480},
        {321, 1024.0f / 480}, {320, 1.0f},          {100, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, c.height)), c.scale) << c.height;
    }
    // Written as plain numbers, so these two do not repeat the division used in the table.
    EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, 569)), 2.1333334f);
    EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, 769)), 4.2666669f);
}

// As large as the desktop scales, never larger than the work area and never
// below unscaled; the larger pictures only above 1 and only when complete.
TEST(WindowScale, FollowsTheMonitorWithinTheWorkArea) {
    struct Case {
        const char* what;
        float contentScale;
        engine::ScreenRect workArea;
        bool largeSetComplete;
        float zoom;
        int width;
        int height;
        bool largePictures;
    };
    const engine::ScreenRect fullHd{0, 0, 1920, 1040};
    const engine::ScreenRect uhd{0, 0, 3840, 2120};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The unscaled window is 1070 x 569 and fractions are cut off: 1.25 gives 1337.5 x 711.25, so
    // 1337 x 711. On the full-HD area the width allows 1920 / 1070 = 1.794 and the height 1040 /
    // 569 = 1.828; the smaller one wins and gives 1920 x 1021. An area of 800 x 600 would need
    // less than 1, so the window stays unscaled and is larger than the area. An empty area sets no
    // limit.
    const Case cases[] = {
        {"unscaled", 1.0f, fullHd, true, 1.0f, 1070, 569, false},
        {"125 %", 1.25f, fullHd, true, 1.25f, 1337, 711, true},
        {"150 %", 1.5f, fullHd, true, 1.5f, 1605, 853, true},
        {"200 % on 4K", 2.0f, uhd, true, 2.0f, 2140, 1138, true},
        {"200 % on a full-HD work area: as large as fits", 2.0f, fullHd, true, 1920.0f / 1070, 1920, 1021,
         true},
        {"a work area smaller than the frame", 2.0f, engine::ScreenRect{0, 0, 800, 600}, true, 1.0f, 1070,
         569, false},
        {"no work area known", 2.0f, engine::ScreenRect{}, true, 2.0f, 2140, 1138, true},
        {"larger set incomplete", 2.0f, uhd, false, 2.0f, 2140, 1138, false},
        {"below 1 stays unscaled", 0.75f, fullHd, true, 1.0f, 1070, 569, false},
        {"no number", nan, fullHd, true, 1.0f, 1070, 569, false},
    };
    for (const Case& c : cases) {
        // Names the case in the failure output of the four checks below.
        SCOPED_TRACE(c.what);
        const WindowScale scale = WindowScale::choose(c.contentScale, c.workArea, c.largeSetComplete);
        EXPECT_FLOAT_EQ(scale.zoom(), c.zoom);
        EXPECT_EQ(scale.windowWidth(), c.width);
        EXPECT_EQ(scale.windowHeight(), c.height);
        EXPECT_EQ(scale.largePictures(), c.largePictures);
    }
    EXPECT_EQ(WindowScale::choose(2.0f, uhd, true).describe(2.0f),
              "content scale 2.00: window 2140x1138, pictures 2x");
}

// The larger set is searched first only when every picture resolves into
// it; otherwise the search stays as it was and the gap is named.
TEST(PictureSet, TheLargerSetIsUsedWholeOrNotAtAll) {
    engine::FileUtils* files = engine::FileUtils::instance();
    // FileUtils is shared by the whole process, so its settings are kept here and put back at the
    // end of the test.
    const std::vector<std::string> searchPaths = files->getRawSearchPaths();
    const std::vector<std::string> order = files->getResolutionOrder();
    testsupport::TempDir first("lornfell-pictures");
    testsupport::TempDir second("lornfell-pictures");
    auto put = [](const testsupport::TempDir& dir, const std::string& name) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        std::ofstream(dir.file(name)) << "picture";
    };
    for (const std::string& name : PictureSet::names()) {
        // The second folder has the complete larger set, but it is searched after the first.
        put(first, name);
        put(second, std::string("2x/") + name);
    }
    std::string missing;
    // The first search path holds only the smaller pictures: they would win.
    files->setSearchPaths({first.folder(), second.folder()});
    EXPECT_FALSE(PictureSet::preferLarge(&missing));
    EXPECT_EQ(missing, "background.png");
    // A refused attempt must leave the resolution order as it found it.
    EXPECT_EQ(files->getResolutionOrder(), order);
    EXPECT_EQ(files->resolvePath("gift.png"), first.file("gift.png"));

    for (const std::string& name : PictureSet::names()) put(first, std::string("2x/") + name);
    // One gap in an otherwise complete larger set is enough to refuse it.
    std::filesystem::remove(first.file("2x/gift.png"));
    files->setSearchPaths({first.folder()});
    EXPECT_FALSE(PictureSet::preferLarge(&missing));
    EXPECT_EQ(missing, "gift.png");
    // This picture does exist under 2x/, yet the smaller one is used, so the two sizes are not
    // mixed.
    EXPECT_EQ(files->resolvePath("progress_bg.png"), first.file("progress_bg.png"));

    put(first, "2x/gift.png");
    EXPECT_TRUE(PictureSet::preferLarge(&missing));
    EXPECT_EQ(files->resolvePath("gift.png"), first.file("2x/gift.png"));
    EXPECT_EQ(files->resolvePath("background.png"), first.file("2x/background.png"));

    // The checks above are EXPECTs, which do not end the test, so a failed one still reaches this
    // restoring.
    files->setResolutionOrder(order);
    files->setSearchPaths(searchPaths);
}

// The default base keeps the pace players have always had; any base doubles
// up to the same ceiling and never past it, however long the failures go on.
TEST(RetryPace, DoublesFromItsBaseUpToSixtySeconds) {
    using std::chrono::milliseconds;
    // The delay is the base doubled once for each failure after the first, up to 60000 ms. From
    // 1000, the sixth failure gives 32000 and the seventh would give 64000, so it is capped. From
    // 50, the twelfth would give 102400. With 1000 failures the plain power of two would overflow,
    // so the cap has to hold there too. No failures gives the base itself.
    struct Case {
        long long base;
        int failures;
        long long delay;
    } cases[] = {
        {1000, 1, 1000},     {1000, 2, 2000}, {1000, 6, 32000}, {1000, 7, 60000}, {1000, 8, 60000},
        {1000, 1000, 60000}, {50, 1, 50},     {50, 4, 400},     {50, 12, 60000},  {60000, 1, 60000},
        {60000, 2, 60000},   {1, 40, 60000},  {1000, 0, 1000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HelloWorld::retryDelay(c.failures, milliseconds(c.base)), milliseconds(c.delay))
            << c.base << " ms, " << c.failures << " failures";
    }
}
