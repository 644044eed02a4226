#include "Runtime/2D/Tessellation/EdgeDictionary.h"

EdgeDictionary* CreateEdgeDictionary(TessAllocator* alloc, void* frame, EdgeDictionaryOrder leq)
{
    EdgeDictionary* dict = static_cast<EdgeDictionary*>(alloc->memalloc(alloc->userData, sizeof(EdgeDictionary)));
    if (dict == nullptr)
        return nullptr;
    dict->head.key = nullptr;
    dict->head.next = dict->head.prev = &dict->head;
    dict->frame = frame;
    dict->leq = leq;
    dict->nodePool = CreateBucketPool(alloc, "Dict", sizeof(DictNode), ClampTessBucketSize(alloc->dictNodeBucketSize));
    if (dict->nodePool == nullptr)
    {
        alloc->memfree(alloc->userData, dict);
        return nullptr;
    }
    return dict;
}

void DestroyEdgeDictionary(TessAllocator* alloc, EdgeDictionary* dict)
{
    DestroyBucketPool(dict->nodePool);
    alloc->memfree(alloc->userData, dict);
}

DictNode* DictInsertBefore(EdgeDictionary* dict, DictNode* node, SweepRegion* key)
{
    do
        node = node->prev;
    while (node->key != nullptr && !dict->leq(dict->frame, node->key, key));

    DictNode* newNode = BucketPoolTakeAs<DictNode>(dict->nodePool);
    if (newNode == nullptr)
        return nullptr;
    newNode->next = node->next;
    node->next->prev = newNode;
    newNode->prev = node;
    node->next = newNode;
    newNode->key = key;
    return newNode;
}

DictNode* DictSearch(EdgeDictionary* dict, SweepRegion* key)
{
    DictNode* node = &dict->head;
    do
        node = node->next;
    while (node->key != nullptr && !dict->leq(dict->frame, key, node->key));
    return node;
}

void DictDelete(EdgeDictionary* dict, DictNode* node)
{
    node->next->prev = node->prev;
    node->prev->next = node->next;
    BucketPoolReturn(dict->nodePool, node);
}
