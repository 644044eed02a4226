#pragma once
// The sweep's sorted list of the regions crossing the sweep line, bottom (lowest t) to top.
// A linked list searched from a neighbouring node: inserting next to a known region costs
// a few steps.
#include "Runtime/2D/Tessellation/BucketPool.h"

struct SweepRegion;
typedef bool (*EdgeDictionaryOrder)(void* frame, SweepRegion* a, SweepRegion* b); // a sorts at or before b

struct DictNode
{
    SweepRegion* key;
    DictNode* next;
    DictNode* prev;
};

struct EdgeDictionary
{
    DictNode head; // key null
    void* frame;
    BucketPool* nodePool;
    EdgeDictionaryOrder leq;
};

// Clamps the node count in the hooks and makes the "Dict" pool; null on failure.
EdgeDictionary* CreateEdgeDictionary(TessAllocator* alloc, void* frame, EdgeDictionaryOrder leq);
void DestroyEdgeDictionary(TessAllocator* alloc, EdgeDictionary* dict);
// Links a node for key above the first node at or below `node` that sorts at or before it.
DictNode* DictInsertBefore(EdgeDictionary* dict, DictNode* node, SweepRegion* key);
inline DictNode* DictInsert(EdgeDictionary* dict, SweepRegion* key) { return DictInsertBefore(dict, &dict->head, key); }
// The first node from the bottom whose key is null or at or after key.
DictNode* DictSearch(EdgeDictionary* dict, SweepRegion* key);
void DictDelete(EdgeDictionary* dict, DictNode* node);
inline DictNode* DictMin(EdgeDictionary* dict) { return dict->head.next; }
