/*
 * Holds vertex and index arrays either as borrowed pointers or as heap copies, with isVertsOwner_
 * telling which. setQuad, setTriangles and borrowTriangles all drop the previous arrays through
 * releaseOwned, which frees them only when they are owned. Copying an object goes through
 * setTriangles, so the result owns its arrays even if the source borrowed them.
 */
#include "engine/2d/PolygonInfo.h"

#include <algorithm>

namespace engine {

namespace {

// Shared by every borrowed quad; never written.
unsigned short gQuadIndices[6] = {0, 1, 2, 3, 2, 1};

}  // namespace

PolygonInfo::PolygonInfo(const PolygonInfo& other) : rect_(other.rect_), filename_(other.filename_) {
    // The member initialisers have already left isVertsOwner_ false, so the releaseOwned call
    // inside frees nothing.
    setTriangles(other.triangles_);
}

PolygonInfo& PolygonInfo::operator=(const PolygonInfo& other) {
    if (this == &other) return *this;
    setTriangles(other.triangles_);
    rect_ = other.rect_;
    filename_ = other.filename_;
    return *this;
}

PolygonInfo::~PolygonInfo() {
    releaseOwned();
}

void PolygonInfo::releaseOwned() {
    if (isVertsOwner_) {
        delete[] triangles_.verts;
        delete[] triangles_.indices;
    }
    triangles_ = Triangles();
    isVertsOwner_ = false;
}

void PolygonInfo::setQuad(Quad2D* quad) {
    releaseOwned();
    // The four vertices are reached as an array starting at tl, so they must lie contiguously and
    // the quad must outlive the borrow.
    triangles_.verts = &quad->tl;
    triangles_.indices = gQuadIndices;
    triangles_.vertCount = 4;
    triangles_.indexCount = 6;
}

void PolygonInfo::setTriangles(const Triangles& triangles) {
    // Copy first: the source may be this object's own storage.
    Vertex2D* verts = nullptr;
    unsigned short* indices = nullptr;
    if (triangles.vertCount > 0 && triangles.verts != nullptr) {
        verts = new Vertex2D[triangles.vertCount];
        std::copy(triangles.verts, triangles.verts + triangles.vertCount, verts);
    }
    if (triangles.indexCount > 0 && triangles.indices != nullptr) {
        indices = new unsigned short[triangles.indexCount];
        std::copy(triangles.indices, triangles.indices + triangles.indexCount, indices);
    }
    releaseOwned();
    triangles_.verts = verts;
    triangles_.indices = indices;
    triangles_.vertCount = verts ? triangles.vertCount : 0;
    triangles_.indexCount = indices ? triangles.indexCount : 0;
    // Set even when both arrays are null, since delete[] on null does nothing.
    isVertsOwner_ = true;
}

void PolygonInfo::borrowTriangles(const Triangles& triangles) {
    releaseOwned();
    triangles_ = triangles;
}

}  // namespace engine
