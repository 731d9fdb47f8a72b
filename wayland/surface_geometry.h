#pragma once

// Inside the Wayland target only: a surface that covers an output, in the
// surface's own pixels (as the layer's configure gives them) and in the
// output's.

struct SurfaceGeometry {
    // In the output's pixels: the buffers' size.
    int width = 0;
    int height = 0;
    // In the surface's own pixels.
    int logicalWidth = 0;
    int logicalHeight = 0;
    // The output's pixels to one of the surface's, where that is a whole
    // number; 0 where it is not.
    int wholeScale = 0;
};

inline bool operator==(const SurfaceGeometry& a, const SurfaceGeometry& b)
{
    return a.width == b.width && a.height == b.height && a.logicalWidth == b.logicalWidth &&
           a.logicalHeight == b.logicalHeight && a.wholeScale == b.wholeScale;
}
inline bool operator!=(const SurfaceGeometry& a, const SurfaceGeometry& b)
{
    return !(a == b);
}
