// The half-edge mesh's operations, checked by the counts of its lists and Euler's formula, and the
// one-step edge move against the two splices it stands for.
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>
#include "Runtime/2D/Tessellation/TessMesh.h"

namespace
{
struct Counts
{
    int vertices = 0, faces = 0, edges = 0;
};

Counts Count(TessMesh* mesh)
{
    Counts c;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        ++c.vertices;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
        ++c.faces;
    for (TessHalfEdge* e = mesh->eHead.e.next; e != &mesh->eHead.e; e = e->next)
        ++c.edges;
    return c;
}

int LoopLength(TessHalfEdge* e)
{
    int n = 0;
    TessHalfEdge* it = e;
    do
    {
        EXPECT_EQ(it->Lface, e->Lface);
        ++n;
        it = it->Lnext;
    } while (it != e);
    return n;
}

struct TessMeshTest : testing::Test
{
    TessAllocator hooks = GetDefaultTessAllocator();
    TessMesh* mesh = nullptr;
    void SetUp() override { mesh = CreateTessMesh(&hooks); }
    void TearDown() override { DestroyTessMesh(&hooks, mesh); }

    void ExpectCounts(int v, int e, int f)
    {
        // Every face also carries its loop's length.
        for (TessFace* face = mesh->fHead.next; face != &mesh->fHead; face = face->next)
            EXPECT_EQ(face->loopLength, LoopLength(face->anEdge));
        const Counts c = Count(mesh);
        EXPECT_EQ(c.vertices, v);
        EXPECT_EQ(c.edges, e);
        EXPECT_EQ(c.faces, f);
    }
    // A triangle: two faces (inside and outside loop), three vertices.
    TessHalfEdge* Triangle()
    {
        TessHalfEdge* a = MakeEdge(mesh);
        TessHalfEdge* b = AddEdgeVertex(mesh, a);
        return Connect(mesh, b, a);
    }
};

TEST_F(TessMeshTest, MakeEdgeAddEdgeVertexAndConnectBuildATriangle)
{
    TessHalfEdge* a = MakeEdge(mesh);
    ASSERT_NE(a, nullptr);
    ExpectCounts(2, 1, 1);
    EXPECT_EQ(a->Lface, a->Rface());
    TessHalfEdge* b = AddEdgeVertex(mesh, a);
    ExpectCounts(3, 2, 1);
    EXPECT_EQ(b->Org, a->Dst());
    TessHalfEdge* c = Connect(mesh, b, a);
    ExpectCounts(3, 3, 2);
    EXPECT_EQ(c->Org, b->Dst());
    EXPECT_EQ(c->Dst(), a->Org);
    EXPECT_NE(c->Lface, c->Rface());
    EXPECT_EQ(LoopLength(c), 3);
    EXPECT_EQ(LoopLength(c->Sym), 3);
}

TEST_F(TessMeshTest, SplitEdgeKeepsWindingsAndDeleteEdgeJoinsFaces)
{
    TessHalfEdge* e = Triangle();
    e->winding = 1;
    e->Sym->winding = -1;
    TessHalfEdge* tail = SplitEdge(mesh, e);
    ExpectCounts(4, 4, 2);
    EXPECT_EQ(e->Dst(), tail->Org);
    EXPECT_EQ(tail->winding, 1);
    EXPECT_EQ(tail->Sym->winding, -1);
    EXPECT_EQ(LoopLength(e), 4);

    // A diagonal of the quadrilateral splits it; deleting it joins the halves again.
    TessHalfEdge* diagonal = Connect(mesh, e, e->Lprev());
    ExpectCounts(4, 5, 3);
    ASSERT_TRUE(DeleteEdge(mesh, diagonal));
    ExpectCounts(4, 4, 2);
    EXPECT_EQ(LoopLength(e), 4);
}

TEST_F(TessMeshTest, SpliceJoinsAndSplitsOriginRings)
{
    TessHalfEdge* a = MakeEdge(mesh);
    TessHalfEdge* b = MakeEdge(mesh);
    ExpectCounts(4, 2, 2);
    ASSERT_TRUE(Splice(mesh, a, b)); // one vertex, the two loops joined
    ExpectCounts(3, 2, 1);
    EXPECT_EQ(a->Org, b->Org);
    ASSERT_TRUE(Splice(mesh, a, b)); // and apart again
    ExpectCounts(4, 2, 2);
    EXPECT_NE(a->Org, b->Org);
}

TEST_F(TessMeshTest, FlipEdgeTakesTheOtherDiagonal)
{
    // A quadrilateral cut into two triangles by one diagonal.
    TessHalfEdge* e = Triangle();
    SplitEdge(mesh, e);
    TessHalfEdge* diagonal = Connect(mesh, e, e->Lprev());
    ASSERT_EQ(LoopLength(diagonal), 3);
    ASSERT_EQ(LoopLength(diagonal->Sym), 3);
    TessVertex* before[2] = {diagonal->Org, diagonal->Dst()};
    TessVertex* opposite[2] = {diagonal->Lnext->Dst(), diagonal->Sym->Lnext->Dst()};
    FlipEdge(mesh, diagonal);
    ExpectCounts(4, 5, 3);
    EXPECT_EQ(LoopLength(diagonal), 3);
    EXPECT_EQ(LoopLength(diagonal->Sym), 3);
    const std::set<TessVertex*> ends = {diagonal->Org, diagonal->Dst()};
    EXPECT_EQ(ends, (std::set<TessVertex*>{opposite[0], opposite[1]}));
    EXPECT_EQ(ends.count(before[0]) + ends.count(before[1]), 0u);
}
// The mesh as numbers: every item by its place in its list, so two meshes built the same way
// compare equal exactly when they are the same mesh.
std::vector<int> Describe(TessMesh* mesh)
{
    std::map<const void*, int> index;
    int i = 0;
    for (TessHalfEdge* e = mesh->eHead.e.next; e != &mesh->eHead.e; e = e->next)
        if (e < e->Sym)
        {
            index[e] = i++;
            index[e->Sym] = i++;
        }
    int vertices = 0, faces = 0;
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        index[v] = vertices++;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
        index[f] = faces++;
    std::vector<int> out;
    for (TessHalfEdge* e = mesh->eHead.e.next; e != &mesh->eHead.e; e = e->next)
        out.insert(out.end(), {index[e], index[e->Onext], index[e->Lnext], index[e->Org], index[e->Lface]});
    for (TessVertex* v = mesh->vHead.next; v != &mesh->vHead; v = v->next)
        out.push_back(index[v->anEdge]);
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
        out.insert(out.end(), {index[f->anEdge], f->n, f->inside, f->loopLength});
    return out;
}

// The same random mesh each time for one seed: contours, diagonals and splices in any order.
std::vector<TessHalfEdge*> BuildRandomMesh(TessMesh* mesh, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<TessHalfEdge*> edges;
    auto pick = [&] { TessHalfEdge* e = edges[rng() % edges.size()]; return rng() % 2 ? e : e->Sym; };
    for (int i = 0; i < 3; ++i)
        edges.push_back(MakeEdge(mesh));
    for (int step = 0; step < 40; ++step)
    {
        switch (rng() % 4)
        {
            case 0: edges.push_back(AddEdgeVertex(mesh, pick())); break;
            case 1: edges.push_back(SplitEdge(mesh, pick())); break;
            case 2: edges.push_back(Connect(mesh, pick(), pick())); break;
            default: Splice(mesh, pick(), pick()); break;
        }
    }
    int n = 0;
    for (TessFace* f = mesh->fHead.next; f != &mesh->fHead; f = f->next)
    {
        f->n = n++;
        f->inside = rng() % 2;
    }
    return edges;
}

TEST(TessMeshMove, MovingAnEdgeAroundItsVertexEndsAsTheTwoSplices)
{
    // Each seed moves one edge; the two splices on an identical mesh are the oracle.
    TessAllocator hooks = GetDefaultTessAllocator();
    int moved = 0;
    for (uint32_t seed = 1; seed <= 600; ++seed)
    {
        TessMesh* fast = CreateTessMesh(&hooks);
        TessMesh* slow = CreateTessMesh(&hooks);
        std::vector<TessHalfEdge*> fastEdges = BuildRandomMesh(fast, seed);
        std::vector<TessHalfEdge*> slowEdges = BuildRandomMesh(slow, seed);
        ASSERT_EQ(Describe(fast), Describe(slow));
        std::mt19937 rng(seed * 7919u);
        const size_t k = rng() % fastEdges.size();
        const bool sym = rng() % 2;
        TessHalfEdge* e = sym ? fastEdges[k]->Sym : fastEdges[k];
        TessHalfEdge* eSlow = sym ? slowEdges[k]->Sym : slowEdges[k];
        // eNext: some other edge around e's origin, not already next.
        int steps = 2 + int(rng() % 4);
        TessHalfEdge* eNext = e;
        TessHalfEdge* eNextSlow = eSlow;
        for (int i = 0; i < steps; ++i)
        {
            eNext = eNext->Onext;
            eNextSlow = eNextSlow->Onext;
        }
        if (eNext != e && eNext != e->Onext)
        {
            ASSERT_TRUE(MoveBefore(fast, e, eNext));
            ASSERT_TRUE(Splice(slow, eSlow->Oprev(), eSlow));
            ASSERT_TRUE(Splice(slow, eNextSlow->Oprev(), eSlow));
            EXPECT_EQ(e->Onext, eNext);
            EXPECT_EQ(Describe(fast), Describe(slow)) << "seed " << seed;
            for (TessFace* f = fast->fHead.next; f != &fast->fHead; f = f->next)
                EXPECT_EQ(f->loopLength, LoopLength(f->anEdge)) << "seed " << seed;
            ++moved;
        }
        DestroyTessMesh(&hooks, fast);
        DestroyTessMesh(&hooks, slow);
    }
    EXPECT_GT(moved, 200);
}
} // namespace
