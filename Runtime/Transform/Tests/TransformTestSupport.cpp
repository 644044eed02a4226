#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include <set>

void TransformTest::TearDown()
{
    for (auto it = transforms.rbegin(); it != transforms.rend(); ++it)
        if (Object* o = Object::IDToPointer(*it))
            DeleteObjectInternal(o);
    for (auto it = gameObjects.rbegin(); it != gameObjects.rend(); ++it)
        if (Object* o = Object::IDToPointer(*it))
            DeleteObjectInternal(o);
}

std::vector<Transform*> ChainOrder(TransformHierarchy& h)
{
    std::vector<Transform*> order;
    int32_t i = 0;
    for (uint32_t n = h.deepChildCount[0]; n > 0 && i >= 0; --n, i = h.nextIndices[i])
        order.push_back(h.transforms[i]);
    return order;
}

namespace
{
void PreOrder(Transform& t, std::vector<Transform*>& out)
{
    out.push_back(&t);
    for (Transform* c : t.GetChildrenInternal())
        PreOrder(*c, out);
}
}

std::string CheckBlockInvariants(Transform& root)
{
    TransformHierarchy* h = root.GetTransformAccess().hierarchy;
    if (h->transforms[0] != &root)
        return "root not in slot 0";
    std::vector<Transform*> expected;
    PreOrder(root, expected);
    if (ChainOrder(*h) != expected)
        return "chain is not the depth-first order";
    std::set<int32_t> used;
    int32_t prev = -1;
    int32_t i = 0;
    for (size_t k = 0; k < expected.size(); ++k, prev = i, i = h->nextIndices[i])
    {
        Transform* t = h->transforms[i];
        used.insert(i);
        if (h->prevIndices[i] != prev)
            return "broken previous link";
        if (t->GetHierarchyUnsynced() != h || t->GetHierarchyIndexUnsynced() != i)
            return "transform does not point at its slot";
        int32_t parentSlot = t->GetParent() ? t->GetParent()->GetHierarchyIndexUnsynced() : -1;
        if (h->parentIndices[i] != parentSlot)
            return "wrong parent slot";
        uint32_t deep = 1;
        for (Transform* c : t->GetChildrenInternal())
            deep += h->deepChildCount[c->GetHierarchyIndexUnsynced()];
        if (h->deepChildCount[i] != deep)
            return "wrong subtree size";
        if ((h->systemChanged[i] & ~h->systemInterested[i]) != 0)
            return "pending bit without interest";
    }
    if (i != -1)
        return "chain does not end";
    size_t freeCount = 0;
    prev = -1;
    for (int32_t f = h->firstFreeIndex; f >= 0; prev = f, f = h->nextIndices[f], ++freeCount)
    {
        if (used.count(f))
            return "used slot on the free chain";
        if (h->prevIndices[f] != prev)
            return "broken free chain";
    }
    if (freeCount + expected.size() != h->capacity)
        return "slots lost";
    return "";
}
