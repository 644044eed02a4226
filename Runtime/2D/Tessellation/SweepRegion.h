#pragma once
// One region of the sweep: the area between its upper edge (directed right to left) and the
// upper edge of the region below it.
#include <cstdint>

struct TessHalfEdge;
struct DictNode;

struct SweepRegion
{
    TessHalfEdge* eUp;
    DictNode* nodeUp;
    int32_t windingNumber;
    bool inside;
    bool sentinel;     // one of the two horizontal edges around all input
    bool dirty;        // its upper edge must be checked against its neighbours
    bool fixUpperEdge; // the upper edge is a temporary one, to be replaced
};
