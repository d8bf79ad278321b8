/*
 * Makes picture files for the image tests by running command-line tools and Python scripts through
 * the shell, and records the engine's log. The factory methods build a target path in their
 * folder, pass a command line to run() and return the path; run() throws on a non-zero status, so
 * a path comes back only after the tool has reported success. Log lines arrive through a plain
 * function into one string guarded by a mutex, which captures share and which outlives each of
 * them.
 */
#include "tests/engine/renderer/ImageTestFiles.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "engine/base/Log.h"

namespace imagetest {

namespace {

std::mutex gLogMutex;
std::string gLogText;

void collect(const char* text, std::size_t length) {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogText.append(text, length);
}

}  // namespace

void run(const std::string& command) {
    std::string full = command + " 2>&1";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run: " + command);
    std::string output;
    char buffer[512];
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
    // This is the wait status, not the bare exit code: on Linux, a tool that exits with 1 is
    // reported as 256.
    int status = pclose(pipe);
    if (status != 0)
        throw std::runtime_error("command failed (" + std::to_string(status) + "): " + command + "\n" +
                                 output);
}

std::string quoted(const std::string& path) {
    // Between single quotes the shell takes all characters literally except the quote itself. A
    // quote therefore closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (char c : path) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string ImageFactory::convert(const std::string& name, const std::string& arguments,
                                  const std::string& format) {
    std::string target = path(name);
    // The arguments reach the shell as they are, so callers quote parts such as xc:rgb(...)
    // themselves. The format prefix decides the encoding, whatever extension the name has.
    run("convert " + arguments + " " + format + ":" + quoted(target));
    return target;
}

std::string ImageFactory::rgbaPng(const std::string& name) {
    // 0.50196 x 255 = 128.
    return convert(name, "-size 2x2 'xc:rgba(200,100,50,0.50196)'", "PNG32");
}

std::string ImageFactory::rgbPng(const std::string& name) {
    return convert(name, "-size 2x2 'xc:rgb(200,100,50)'", "PNG24");
}

std::string ImageFactory::jpeg(const std::string& name, bool grey) {
    // cjpeg does not read PNG, so the flat colour goes through a PPM file, which stays in the
    // folder beside the JPEG.
    std::string ppm = convert(name + ".ppm", "-size 8x8 'xc:rgb(200,100,50)'", "PPM");
    std::string target = path(name);
    run(std::string("cjpeg -quality 100 ") + (grey ? "-grayscale " : "") + "-outfile " + quoted(target) +
        " " + quoted(ppm));
    return target;
}

std::string ImageFactory::webp(const std::string& name, const std::string& pngPath) {
    std::string target = path(name);
    run("cwebp -quiet -lossless " + quoted(pngPath) + " -o " + quoted(target));
    return target;
}

std::string ImageFactory::widePng(const std::string& name, int width) {
    // Builds the PNG chunk by chunk, each with its length, type, data and a CRC over type and
    // data. The single row is a filter byte of 0 and three bytes per pixel, so a width of 4 gives
    // 13 bytes before compression.
    static const char* const kScript =
        "import struct, sys, zlib\n"
        "w = int(sys.argv[1])\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "ihdr = struct.pack('>IIBBBBB', w, 1, 8, 2, 0, 0, 0)\n"
        "idat = zlib.compress(b'\\x00' + b'\\xff\\x00\\x00' * w)\n"
        "png = b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + chunk(b'IDAT', idat) + chunk(b'IEND', "
        "b'')\n"
        "open(sys.argv[2], 'wb').write(png)\n";
    std::string target = path(name);
    std::string script = path(name + ".py");
    FILE* file = fopen(script.c_str(), "w");
    if (file == nullptr) throw std::runtime_error("cannot write " + script);
    fputs(kScript, file);
    // Closing flushes the script to disk before Python opens it.
    fclose(file);
    run("python3 " + quoted(script) + " " + std::to_string(width) + " " + quoted(target));
    return target;
}

std::string ImageFactory::blankPng(const std::string& name, int width, int height) {
    // Without the variable the helper script is looked for under the current directory.
    const char* source = std::getenv("LORNFELL_SOURCE_DIR");
    std::string target = path(name);
    run("python3 " + quoted(std::string(source ? source : ".") + "/tests/support/make_blank_png.py") + " " +
        std::to_string(width) + " " + std::to_string(height) + " " + quoted(target));
    return target;
}

std::string ImageFactory::gzip(const std::string& name, const std::string& source) {
    std::string target = path(name);
    run("gzip -c " + quoted(source) + " > " + quoted(target));
    return target;
}

LogCapture::LogCapture() {
    // The destructor leaves the text in place, so lines of an earlier capture are dropped before
    // the sink is installed.
    clear();
    engine::setLogSink(&collect);
}

LogCapture::~LogCapture() {
    engine::setLogSink(nullptr);
}

std::string LogCapture::text() const {
    std::lock_guard<std::mutex> lock(gLogMutex);
    return gLogText;
}

void LogCapture::clear() {
    std::lock_guard<std::mutex> lock(gLogMutex);
    gLogText.clear();
}

}  // namespace imagetest
