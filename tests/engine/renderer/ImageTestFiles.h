#pragma once

#include <string>

namespace imagetest {

// Runs a shell command; a non-zero exit throws std::runtime_error carrying
// the command and its output, which GoogleTest reports as a failure.
void run(const std::string& command);

// Shell-quotes a path.
std::string quoted(const std::string& path);

// Picture files made by the real tools (ImageMagick's convert, cjpeg, cwebp,
// gzip) in a folder. Each function writes <folder>/<name> and returns its path.
class ImageFactory {
public:
    explicit ImageFactory(std::string folder) : folder_(std::move(folder)) {}

    // `convert <arguments> <format>:<path>`, e.g. convert("a.png", "-size 2x2 xc:red", "PNG32").
    std::string convert(const std::string& name, const std::string& arguments, const std::string& format);
    // A 2 x 2 PNG of RGBA (200, 100, 50, 128) everywhere.
    std::string rgbaPng(const std::string& name = "rgba.png");
    // A 2 x 2 opaque PNG of RGB (200, 100, 50).
    std::string rgbPng(const std::string& name = "rgb.png");
    // 8 x 8 JPEG of RGB (200, 100, 50) through cjpeg (grey: luminance only).
    std::string jpeg(const std::string& name, bool grey);
    // cwebp -lossless of a PNG.
    std::string webp(const std::string& name, const std::string& pngPath);
    // A red RGB PNG of width x 1 written by Python's zlib, for widths beyond
    // what ImageMagick's resource policy lets convert make.
    std::string widePng(const std::string& name, int width);
    // A black 8-bit grey PNG of width x height (tests/support/make_blank_png.py),
    // for sizes ImageMagick's resource policy refuses.
    std::string blankPng(const std::string& name, int width, int height);
    // gzip -c of a file.
    std::string gzip(const std::string& name, const std::string& path);

    std::string path(const std::string& name) const { return folder_ + name; }

private:
    std::string folder_;
};

// Collects engine log lines while alive (one capture at a time).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() const;
    bool contains(const std::string& part) const { return text().find(part) != std::string::npos; }
    void clear();
};

}  // namespace imagetest
