#pragma once

#include <cstdint>

#include "engine/base/Color.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"

namespace engine {

// The 24-byte vertex of 2D drawing: position, colour, texture coordinate.
struct Vertex2D {
    Vec3 vertices;
    Rgba8 colors;
    Vec2 texCoords;
};
static_assert(sizeof(Vertex2D) == 24, "the vertex layout of the 2D programs is 24 bytes");

// Four vertices: top-left, bottom-left, top-right, bottom-right, drawn with
// the indices 0, 1, 2, 3, 2, 1.
struct Quad2D {
    Vertex2D tl;
    Vertex2D bl;
    Vertex2D tr;
    Vertex2D br;
};

// Borrowed vertex and index arrays of one triangles command.
struct Triangles {
    Vertex2D* verts = nullptr;
    unsigned short* indices = nullptr;
    unsigned int vertCount = 0;
    unsigned int indexCount = 0;
};

}  // namespace engine
