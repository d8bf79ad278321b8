// Standard output on real pipes: a reader that does not keep up costs
// lines, never a wait; a reader that went away costs the text, never the
// process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "engine/platform/StandardStream.h"

using engine::StandardStream;

namespace {

// A pipe of one page, so a few lines fill it.
struct SmallPipe {
    SmallPipe() {
        if (pipe2(ends, O_CLOEXEC) == 0) fcntl(ends[1], F_SETPIPE_SZ, 4096);
    }
    ~SmallPipe() {
        for (int end : ends)
            if (end >= 0) close(end);
    }
    // Everything waiting in the pipe now.
    std::string drain() {
        std::string text;
        int flags = fcntl(ends[0], F_GETFL);
        fcntl(ends[0], F_SETFL, flags | O_NONBLOCK);
        char buffer[8192];
        ssize_t got;
        while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        fcntl(ends[0], F_SETFL, flags);
        return text;
    }
    int ends[2] = {-1, -1};
};

TEST(StandardStream, APipeNobodyReadsCostsWholeLinesAndTheCountIsToldWhenThereIsRoom) {
    SmallPipe pipe;
    StandardStream stream(pipe.ends[1]);
    const std::string line = std::string(99, 'a') + "\n";
    for (int i = 0; i < 100; ++i) stream.write(line);  // would wait forever on a blocking pipe
    const std::uint64_t dropped = stream.droppedLines();
    EXPECT_EQ(dropped, 100u - 4096 / 100);

    const std::string first = pipe.drain();
    EXPECT_EQ(first.size(), 4096u / 100 * 100) << "whole lines only";
    stream.write("next\n");
    EXPECT_EQ(pipe.drain(), "[" + std::to_string(dropped) + " lines dropped here: not read in time]\nnext\n");
    stream.write("after\n");
    EXPECT_EQ(pipe.drain(), "after\n");
    EXPECT_EQ(stream.droppedLines(), dropped);
}

TEST(StandardStream, ALineThePipeTookOnlyPartOfIsFinishedBeforeAnythingElse) {
    SmallPipe pipe;
    StandardStream stream(pipe.ends[1]);
    const std::string big = std::string(6000, 'b') + "\n";
    stream.write(big);
    stream.write("dropped\n");  // the rest of the big line is still waiting
    EXPECT_EQ(stream.droppedLines(), 1u);
    std::string seen = pipe.drain();
    stream.write("shown\n");
    seen += pipe.drain();
    EXPECT_EQ(seen, big + "[1 line dropped here: not read in time]\nshown\n");
}

TEST(StandardStream, AReaderThatWentAwayCostsTheTextNotTheProcess) {
    SmallPipe pipe;
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = fork();
    if (child == 0) {
        close(pipe.ends[0]);        // the parent is the only reader
        StandardStream::install();  // SIGPIPE would end the process on the first write
        StandardStream stream(pipe.ends[1]);
        stream.write("seen\n");
        char go = 0;
        if (read(ready[0], &go, 1) != 1) _exit(3);
        for (int i = 0; i < 10; ++i) stream.write("lost\n");
        _exit(stream.droppedLines() == 10 ? 0 : 2);
    }
    close(ready[0]);
    char buffer[16] = {};
    ASSERT_EQ(read(pipe.ends[0], buffer, 5), 5);
    EXPECT_EQ(std::string(buffer, 5), "seen\n");
    close(pipe.ends[0]);
    pipe.ends[0] = -1;
    ASSERT_EQ(write(ready[1], "g", 1), 1);
    close(ready[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
