// The launcher's command line reader, the content-scale buckets and the
// retry pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/AppDelegate.h"
#include "src/CommandLineArgs.h"
#include "src/HelloWorldScene.h"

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
        EXPECT_EQ(args.getValue(c.key, "=:"), c.expected) << c.what;
    }
}

TEST(CommandLineArgs, KeepsTheProgramAndASetOfArguments) {
    const char* argv[] = {"/opt/lornfell/lorn_launcher_zizez.exe", "--winid=1", "--token=t", "--winid=1",
                          "--source=s"};
    CommandLineArgs args;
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
    const Case cases[] = {
        {569, 1024.0f / 480}, {768, 1024.0f / 480}, {769, 2048.0f / 480}, {1536, 2048.0f / 480},
        {321, 1024.0f / 480}, {320, 1.0f},          {100, 1.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, c.height)), c.scale) << c.height;
    }
    EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, 569)), 2.1333334f);
    EXPECT_FLOAT_EQ(AppDelegate::contentScaleForFrame(engine::Size(1070, 769)), 4.2666669f);
}

// The default base keeps the pace players have always had; any base doubles
// up to the same ceiling and never past it, however long the failures go on.
TEST(RetryPace, DoublesFromItsBaseUpToSixtySeconds) {
    using std::chrono::milliseconds;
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
