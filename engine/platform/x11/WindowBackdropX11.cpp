// X11: the backdrop is the window's background pixmap, which the server
// paints as part of mapping the window, before any client can look at it.
#include <GLFW/glfw3.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

#include "engine/base/Log.h"
#include "engine/platform/WindowBackdrop.h"
#include "engine/platform/x11/X11ErrorTrap.h"

// GLFW's native-access functions for X11, declared here rather than through
// glfw3native.h, which would also pull in the XRandR headers.
extern "C" Window glfwGetX11Window(GLFWwindow* window);
extern "C" Display* glfwGetX11Display(void);

namespace engine {

namespace {

// Where a visual keeps one colour channel in its pixels.
struct Channel {
    unsigned long mask = 0;
    int shift = 0;
    int bits = 0;

    explicit Channel(unsigned long channelMask) : mask(channelMask) {
        if (mask == 0) return;
        while (((mask >> shift) & 1ul) == 0) ++shift;
        while (((mask >> (shift + bits)) & 1ul) != 0) ++bits;
    }

    // An 8-bit value placed into the channel.
    unsigned long put(uint8_t value) const {
        if (bits == 0) return 0;
        const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8)
                                               : static_cast<unsigned long>(value) >> (8 - bits);
        return (scaled << shift) & mask;
    }
};

// The picture in the window visual's pixel layout; null when the visual is
// not a true-colour one or memory is short.
XImage* makeImage(Display* display, const XWindowAttributes& attributes, const std::vector<uint8_t>& rgba,
                  int width, int height) {
    Visual* visual = attributes.visual;
    if (visual == nullptr || (visual->c_class != TrueColor && visual->c_class != DirectColor)) return nullptr;
    XImage* image = XCreateImage(display, visual, static_cast<unsigned>(attributes.depth), ZPixmap, 0,
                                 nullptr, static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return nullptr;
    image->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(image->bytes_per_line) * height));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    // Bits of the depth outside the colour masks carry alpha (32-bit
    // visuals): the backdrop is opaque.
    const unsigned long depthMask =
        attributes.depth >= 32 ? 0xFFFFFFFFul : (1ul << static_cast<unsigned>(attributes.depth)) - 1;
    const unsigned long alpha = depthMask & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
    const Channel red(visual->red_mask), green(visual->green_mask), blue(visual->blue_mask);
    const uint8_t* pixel = rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, pixel += 4)
            XPutPixel(image, x, y, red.put(pixel[0]) | green.put(pixel[1]) | blue.put(pixel[2]) | alpha);
    }
    return image;
}

}  // namespace

bool setWindowBackdrop(GLFWwindow* window, const std::vector<uint8_t>& rgba, int width, int height) {
    Display* display = glfwGetX11Display();
    const Window handle = window != nullptr ? glfwGetX11Window(window) : 0;
    if (display == nullptr || handle == 0 || width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return false;
    }
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, handle, &attributes)) return false;
    XImage* image = makeImage(display, attributes, rgba, width, height);
    if (image == nullptr) {
        log("setWindowBackdrop: the window's visual takes no true-colour picture");
        return false;
    }

    // Errors about the pixmap (the server may lack the memory) must not end
    // the process; requests made before are settled first, so that only
    // ours count.
    XSync(display, False);
    X11ErrorTrap trap(display);
    const Pixmap pixmap =
        XCreatePixmap(display, handle, static_cast<unsigned>(width), static_cast<unsigned>(height),
                      static_cast<unsigned>(attributes.depth));
    GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
              static_cast<unsigned>(height));
    XFreeGC(display, gc);
    const bool drawn = !trap.failed();
    // The window keeps its own reference to its background pixmap.
    if (drawn) XSetWindowBackgroundPixmap(display, handle, pixmap);
    XFreePixmap(display, pixmap);
    const bool set = drawn && !trap.failed();
    XDestroyImage(image);
    if (!set) {
        log("setWindowBackdrop: the X server refused a %dx%d picture", width, height);
        return false;
    }
    return true;
}

void clearWindowBackdrop(GLFWwindow* window) {
    Display* display = glfwGetX11Display();
    const Window handle = window != nullptr ? glfwGetX11Window(window) : 0;
    if (display == nullptr || handle == 0) return;
    XSetWindowBackgroundPixmap(display, handle, None);
    XFlush(display);
}

}  // namespace engine
