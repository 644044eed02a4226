// The polygon tessellator against GLU's on the same contour sets: 1,000 self-crossing 64-point
// stars, each with a 16-point hole, odd rule. Ours makes a tessellator per set, as the 2D
// colliders do; GLU's object is made once and reused.
#include <GL/glu.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>
#include "Runtime/2D/Tessellation/Tessellator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
struct ContourSet
{
    std::vector<float> star; // x, y pairs
    std::vector<float> hole;
};

std::vector<float> Ring(int n, int step, float radius, float angle0, float cx, float cy, bool reverse)
{
    std::vector<float> out;
    for (int i = 0; i < n; ++i)
    {
        const int k = reverse ? n - 1 - i : i;
        const double a = angle0 + 2 * M_PI * double((k * step) % n) / n;
        out.push_back(cx + float(radius * std::cos(a)));
        out.push_back(cy + float(radius * std::sin(a)));
    }
    return out;
}

const std::vector<ContourSet>& Sets()
{
    // The default hooks allocate through the memory manager: set it up as the player does.
    static const bool ready = [] {
        RecordMainThread();
        GetMemoryManager().InitializeMainThread();
        return true;
    }();
    (void)ready;
    static const std::vector<ContourSet> sets = [] {
        std::vector<ContourSet> s;
        for (int i = 0; i < 1000; ++i)
        {
            const float angle = 0.001f * float(i);
            const float cx = float(i % 10), cy = float(i / 10);
            s.push_back({Ring(64, 27, 10.0f + 0.01f * float(i % 7), angle, cx, cy, false), Ring(16, 1, 2.0f, -angle, cx, cy, true)});
        }
        return s;
    }();
    return sets;
}

void RunOurs(benchmark::State& state, int polySize)
{
    const std::vector<ContourSet>& sets = Sets();
    int64_t elements = 0;
    for (auto _ : state)
        for (const ContourSet& set : sets)
        {
            Tessellator* tess = Tessellator::Create(nullptr);
            tess->AddContour(2, set.star.data(), 2 * sizeof(float), int(set.star.size() / 2));
            tess->AddContour(2, set.hole.data(), 2 * sizeof(float), int(set.hole.size() / 2));
            if (tess->Tessellate(kTessWindingOdd, kTessPolygons, polySize, 2, nullptr))
                elements += tess->GetElementCount();
            benchmark::DoNotOptimize(tess->GetElements());
            Tessellator::Destroy(tess);
        }
    state.counters["elements/set"] = double(elements) / double(state.iterations()) / double(sets.size());
}

struct GluOutput
{
    std::vector<const double*> vertices;
    std::vector<double> combined; // reserved up front so pointers into it stay valid
};

void GLAPIENTRY GluBegin(GLenum) {}
void GLAPIENTRY GluEnd() {}
void GLAPIENTRY GluEdgeFlag(GLboolean) {}
void GLAPIENTRY GluVertex(void* vertex, void* data) { static_cast<GluOutput*>(data)->vertices.push_back(static_cast<const double*>(vertex)); }
void GLAPIENTRY GluCombine(GLdouble coords[3], void* [4], GLfloat[4], void** out, void* data)
{
    GluOutput* o = static_cast<GluOutput*>(data);
    o->combined.insert(o->combined.end(), coords, coords + 3);
    *out = o->combined.data() + o->combined.size() - 3;
}

void RunGlu(benchmark::State& state)
{
    const std::vector<ContourSet>& sets = Sets();
    // GLU takes doubles: converted once, outside the timing.
    std::vector<std::vector<double>> coords;
    for (const ContourSet& set : sets)
    {
        std::vector<double> c;
        for (const std::vector<float>* ring : {&set.star, &set.hole})
            for (size_t i = 0; i < ring->size(); i += 2)
                c.insert(c.end(), {double((*ring)[i]), double((*ring)[i + 1]), 0.0});
        coords.push_back(c);
    }
    GLUtesselator* t = gluNewTess();
    gluTessCallback(t, GLU_TESS_BEGIN, reinterpret_cast<void(GLAPIENTRY*)()>(&GluBegin));
    gluTessCallback(t, GLU_TESS_END, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEnd));
    gluTessCallback(t, GLU_TESS_EDGE_FLAG, reinterpret_cast<void(GLAPIENTRY*)()>(&GluEdgeFlag));
    gluTessCallback(t, GLU_TESS_VERTEX_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluVertex));
    gluTessCallback(t, GLU_TESS_COMBINE_DATA, reinterpret_cast<void(GLAPIENTRY*)()>(&GluCombine));
    gluTessProperty(t, GLU_TESS_WINDING_RULE, GLU_TESS_WINDING_ODD);
    GluOutput output;
    output.vertices.reserve(4096);
    int64_t triangles = 0;
    for (auto _ : state)
        for (size_t s = 0; s < sets.size(); ++s)
        {
            output.vertices.clear();
            output.combined.clear();
            output.combined.reserve(3 * 4096);
            double* c = coords[s].data();
            gluTessBeginPolygon(t, &output);
            const size_t counts[] = {sets[s].star.size() / 2, sets[s].hole.size() / 2};
            for (size_t n : counts)
            {
                gluTessBeginContour(t);
                for (size_t i = 0; i < n; ++i, c += 3)
                    gluTessVertex(t, c, c);
                gluTessEndContour(t);
            }
            gluTessEndPolygon(t);
            triangles += int64_t(output.vertices.size() / 3);
            benchmark::DoNotOptimize(output.vertices.data());
        }
    gluDeleteTess(t);
    state.counters["elements/set"] = double(triangles) / double(state.iterations()) / double(sets.size());
}

void BM_StarWithHoleTriangles_Vx(benchmark::State& state) { RunOurs(state, 3); }
void BM_StarWithHoleTriangles_Base(benchmark::State& state) { RunGlu(state); }
// GLU gives triangles only: the same baseline for our merged polygons of up to 8 corners.
void BM_StarWithHolePolygons8_Vx(benchmark::State& state) { RunOurs(state, 8); }
void BM_StarWithHolePolygons8_Base(benchmark::State& state) { RunGlu(state); }
} // namespace

BENCHMARK(BM_StarWithHoleTriangles_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarWithHoleTriangles_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarWithHolePolygons8_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StarWithHolePolygons8_Base)->Unit(benchmark::kMillisecond);
