#pragma once

#include <string>

#include "engine/base/Rect.h"
#include "engine/renderer/Vertex2D.h"

namespace engine {

// The triangles a sprite actually draws, with the rectangle (in pixels) and
// the file they were cut from. It either borrows its vertex and index arrays
// (a sprite's own quad) or owns them; copies always own what they copy, so a
// copy never points into another object's storage.
class PolygonInfo {
public:
    PolygonInfo() = default;
    PolygonInfo(const PolygonInfo& other);
    PolygonInfo& operator=(const PolygonInfo& other);
    ~PolygonInfo();

    // Borrows the quad's four vertices with the shared quad index list
    // (0, 1, 2, 3, 2, 1); anything owned before is freed.
    void setQuad(Quad2D* quad);
    // Copies the triangles into storage owned by this object.
    void setTriangles(const Triangles& triangles);
    // Borrows the triangles as they are.
    void borrowTriangles(const Triangles& triangles);

    const Triangles& getTriangles() const { return triangles_; }
    Triangles& getTriangles() { return triangles_; }
    bool ownsVertices() const { return isVertsOwner_; }
    unsigned int getVertCount() const { return triangles_.vertCount; }
    unsigned int getTrianglesCount() const { return triangles_.indexCount / 3; }

    const Rect& getRect() const { return rect_; }
    void setRect(const Rect& rect) { rect_ = rect; }
    const std::string& getFilename() const { return filename_; }
    void setFilename(const std::string& filename) { filename_ = filename; }

private:
    void releaseOwned();

    Triangles triangles_;
    bool isVertsOwner_ = false;  // vertices and indices alike
    Rect rect_;
    std::string filename_;
};

}  // namespace engine
