// A trail styler of 60 runners round a 1,000-point outline and a laser beam of 20 sides bent by
// its bands, each updated once per frame, against plain C++ loops of the same interpolation over
// plain structs. The engine side keeps every pose, material colour, trail setting and line
// position in a struct behind the object's cached pointer.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Transform;
constexpr int kRunners = 60;
constexpr int kOutlinePoints = 1000;
constexpr int kBeamSides = 20;
constexpr int kBeamPointsPerSide = 50;
constexpr float kDelta = 1.0f / 60.0f;

struct Native
{
    vexrt::Object* transform = nullptr; // a game object's transform, a renderer's material
    Vector3 localPosition{};
    float colours[2][4] = {};
    float width = 0.0f, time = 0.0f;
    std::vector<Vector3> positions;
};
Native& State(ScriptingObjectPtr self) { return *static_cast<Native*>(static_cast<VexalEngine::Object*>(static_cast<vexrt::Object*>(self))->m_CachedPtr); }

template <class T>
T* Live(std::vector<Native>& natives, size_t index)
{
    auto* object = vexrt::New<T>();
    object->m_CachedPtr = &natives[index];
    return object;
}

float Delta() { return kDelta; }
ScriptingObjectPtr TransformOfObject(ScriptingObjectPtr self) { return State(self).transform; }
ScriptingObjectPtr MaterialOf(ScriptingObjectPtr self) { return State(self).transform; }
void GetLocal(ScriptingObjectPtr self, Vector3f* v) { std::memcpy(v->GetPtr(), &State(self).localPosition, sizeof(float) * 3); }
void SetLocal(ScriptingObjectPtr self, const Vector3f* v) { std::memcpy(&State(self).localPosition, v->GetPtr(), sizeof(float) * 3); }
int32_t PropertyToID(ScriptingStringPtr name) { return reinterpret_cast<const vexrt::String*>(name)->Length() > 6 ? 1 : 0; } // "_Color" 0, the second 1
void SetColour(ScriptingObjectPtr self, int32_t id, const ColorRGBAf* c) { std::memcpy(State(self).colours[id], c->GetPtr(), sizeof(float) * 4); }
void GetColour(ScriptingObjectPtr self, int32_t id, ColorRGBAf* c) { std::memcpy(c->GetPtr(), State(self).colours[id], sizeof(float) * 4); }
void SetWidth(ScriptingObjectPtr self, float width) { State(self).width = width; }
void SetTime(ScriptingObjectPtr self, float time) { State(self).time = time; }
void SetCount(ScriptingObjectPtr self, int32_t count) { State(self).positions.resize(size_t(count)); }
void SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    auto* array = reinterpret_cast<Vector3Array*>(positions);
    std::memcpy(State(self).positions.data(), array->Elements(), std::min<size_t>(array->Length(), State(self).positions.size()) * sizeof(Vector3));
}

void Start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.Time::get_deltaTime", &Delta);
        vexrt::RegisterInternalCall("VexalEngine.GameObject::get_transform", &TransformOfObject);
        vexrt::RegisterInternalCall("VexalEngine.Renderer::GetMaterial", &MaterialOf);
        vexrt::RegisterInternalCall("VexalEngine.Transform::get_localPosition_Injected", &GetLocal);
        vexrt::RegisterInternalCall("VexalEngine.Transform::set_localPosition_Injected", &SetLocal);
        vexrt::RegisterInternalCall("VexalEngine.Shader::PropertyToID", &PropertyToID);
        vexrt::RegisterInternalCall("VexalEngine.Material::SetColorImpl_Injected", &SetColour);
        vexrt::RegisterInternalCall("VexalEngine.Material::GetColorImpl_Injected", &GetColour);
        vexrt::RegisterInternalCall("VexalEngine.TrailRenderer::set_widthMultiplier", &SetWidth);
        vexrt::RegisterInternalCall("VexalEngine.TrailRenderer::set_time", &SetTime);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::set_positionCount", &SetCount);
        vexrt::RegisterInternalCall("VexalEngine.LineRenderer::SetPositions", &SetPositions);
    });
}

// A closed outline: a wobbling circle of radius 5, the last point repeating the first.
std::vector<Vector3> Outline(int points, float wobble)
{
    std::vector<Vector3> outline;
    for (int i = 0; i < points; ++i)
    {
        const float a = float(i) / float(points) * 6.2831853f;
        const float r = 5.0f + wobble * std::sin(a * 12.0f);
        outline.push_back(Vector3{r * std::cos(a), r * std::sin(a), 0.0f});
    }
    outline.push_back(outline.front());
    return outline;
}
Vector3Array* ToArray(const std::vector<Vector3>& points)
{
    Vector3Array* array = Vector3Array::New(int32_t(points.size()));
    std::copy(points.begin(), points.end(), array->Elements());
    return array;
}
float BandValue(int frame, int band) { return float((frame * 5 + band * 11) % 32) / 31.0f; }
void MoveBands(SpectrumBands* bands, int frame)
{
    for (int b = 0; b < 8; ++b)
    {
        bands->audioBand->Elements()[b] = BandValue(frame, b);
        bands->audioBandBuffer->Elements()[b] = BandValue(frame + 2, b);
    }
    bands->amplitude = BandValue(frame, 3);
}

Vector3 MoveTowards(Vector3 from, Vector3 to, float step)
{
    const Vector3 d = to - from;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    return length <= step || length == 0.0f ? to : from + d * (step / length);
}
float Lerp(float a, float b, float t) { return a + (b - a) * std::clamp(t, 0.0f, 1.0f); }
void LerpColour(const float a[4], const float b[4], float t, float out[4])
{
    for (int c = 0; c < 4; ++c)
        out[c] = Lerp(a[c], b[c], t);
}

void BM_TrailStylerPerFrame_Vx(benchmark::State& state)
{
    Start();
    std::vector<Native> natives(size_t(kRunners) * 4 + 1);
    auto* styler = vexrt::New<TrailStyler>();
    styler->Ctor();
    styler->sides = kRunners;
    styler->straightPoints = ToArray(Outline(kOutlinePoints, 0.0f));
    styler->bentPoints = ToArray(Outline(kOutlinePoints, 0.4f));
    styler->passCount = 1;
    styler->spectrum = Live<SpectrumBands>(natives, natives.size() - 1);
    styler->spectrum->Ctor();
    styler->sideBands = IntArray::New(kRunners);
    styler->minSpeed = 2.0f, styler->maxSpeed = 8.0f, styler->minWidth = 0.1f, styler->maxWidth = 0.5f, styler->minTime = 0.2f, styler->maxTime = 1.0f;
    styler->colourMultiplier = 2.0f;
    styler->speedPerBand = true;
    styler->opaqueBlack = Color{0.0f, 0.0f, 0.0f, 1.0f};
    styler->runners = TrailRunnerList::Create();
    for (int i = 0; i < kRunners; ++i)
    {
        styler->sideBands->Elements()[i] = i % 8;
        auto* runner = vexrt::New<TrailRunner>();
        runner->runnerObject = Live<GameObject>(natives, size_t(i) * 4);
        natives[size_t(i) * 4].transform = Live<Transform>(natives, size_t(i) * 4 + 1);
        runner->trail = Live<VexalEngine::TrailRenderer>(natives, size_t(i) * 4 + 2);
        natives[size_t(i) * 4 + 2].transform = Live<VexalEngine::Material>(natives, size_t(i) * 4 + 3);
        const int first = kOutlinePoints / kRunners * i;
        natives[size_t(i) * 4 + 1].localPosition = styler->bentPoints->Elements()[first];
        runner->targetIndex = first + 1;
        runner->target = styler->bentPoints->Elements()[first + 1];
        runner->colour = Color{float(i) / kRunners, 0.5f, 1.0f, 1.0f};
        styler->runners->Add(runner);
    }
    int frame = 0;
    for (auto _ : state)
    {
        MoveBands(styler->spectrum, frame++);
        styler->Update();
    }
    benchmark::DoNotOptimize(natives[1].localPosition);
}

void BM_TrailStylerPerFrame_Cpp(benchmark::State& state)
{
    const std::vector<Vector3> path = Outline(kOutlinePoints, 0.4f);
    struct Runner
    {
        Vector3 position, target;
        int targetIndex;
        float colour[4], trailColour[2][4], width, time;
    };
    std::vector<Runner> runners(kRunners);
    for (int i = 0; i < kRunners; ++i)
    {
        const int first = kOutlinePoints / kRunners * i;
        runners[size_t(i)] = Runner{path[size_t(first)], path[size_t(first) + 1], first + 1, {float(i) / kRunners, 0.5f, 1.0f, 1.0f}, {}, 0.0f, 0.0f};
    }
    float band[8], buffered[8];
    const float clear[4] = {0, 0, 0, 0}, black[4] = {0, 0, 0, 1};
    int frame = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 8; ++b)
            band[b] = BandValue(frame, b), buffered[b] = BandValue(frame + 2, b);
        ++frame;
        const int count = int(path.size());
        for (int i = 0; i < kRunners; ++i)
        {
            Runner& r = runners[size_t(i)];
            const float speed = Lerp(2.0f, 8.0f, band[i % 8]);
            const Vector3 d = r.position - r.target;
            if (std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z) < 0.05f)
            {
                r.position = r.target;
                r.targetIndex = r.targetIndex < count - 1 ? r.targetIndex + 1 : 1;
                r.target = path[size_t(r.targetIndex)];
            }
            r.position = MoveTowards(r.position, r.target, kDelta * speed);
        }
        for (int i = 0; i < kRunners; ++i)
        {
            Runner& r = runners[size_t(i)];
            const float v = buffered[i % 8], w = band[i % 8];
            const float lit[4] = {r.colour[0] * 2.0f, r.colour[1] * 2.0f, r.colour[2] * 2.0f, r.colour[3] * 2.0f};
            LerpColour(clear, lit, v, r.trailColour[0]);
            LerpColour(clear, black, w, r.trailColour[1]);
            r.width = Lerp(0.1f, 0.5f, v);
            r.time = Lerp(0.2f, 1.0f, v);
        }
        benchmark::DoNotOptimize(runners.data());
    }
}

void BM_LaserBeamPerFrame_Vx(benchmark::State& state)
{
    Start();
    std::vector<Native> natives(3);
    auto* beam = vexrt::New<LaserBeam>();
    beam->Ctor();
    beam->sides = kBeamSides;
    beam->passCount = 1;
    beam->straightPoints = ToArray(Outline(kBeamSides * kBeamPointsPerSide, 0.0f));
    beam->bentPoints = ToArray(Outline(kBeamSides * kBeamPointsPerSide, 0.6f));
    beam->currentPoints = Vector3Array::New(int32_t(beam->straightPoints->Length()));
    beam->sideValues = FloatArray::New(kBeamSides);
    beam->sideBands = IntArray::New(kBeamSides);
    for (int i = 0; i < kBeamSides; ++i)
        beam->sideBands->Elements()[i] = i % 8;
    beam->spectrum = Live<SpectrumBands>(natives, 0);
    beam->spectrum->Ctor();
    beam->line = Live<LineRenderer>(natives, 1);
    beam->materialInstance = Live<VexalEngine::Material>(natives, 2);
    beam->colourise = true;
    beam->baseColour = Color{0.2f, 0.6f, 1.0f, 1.0f};
    beam->intensity = 2.0f;
    int frame = 0;
    for (auto _ : state)
    {
        MoveBands(beam->spectrum, frame++);
        beam->Update();
    }
    benchmark::DoNotOptimize(natives[1].positions.data());
}

void BM_LaserBeamPerFrame_Cpp(benchmark::State& state)
{
    const std::vector<Vector3> straight = Outline(kBeamSides * kBeamPointsPerSide, 0.0f), bent = Outline(kBeamSides * kBeamPointsPerSide, 0.6f);
    std::vector<Vector3> current(straight.size()), shown(straight.size());
    float colour[4] = {}, sideValues[kBeamSides];
    float buffered[8];
    int frame = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 8; ++b)
            buffered[b] = BandValue(frame + 2, b);
        ++frame;
        const float target[4] = {0.2f * buffered[0] * 2.0f, 0.6f * buffered[0] * 2.0f, 1.0f * buffered[0] * 2.0f, buffered[0] * 2.0f};
        LerpColour(colour, target, 4.0f * kDelta, colour);
        const int per = (int(straight.size()) - 1) / kBeamSides;
        for (int i = 0; i < kBeamSides; ++i)
        {
            const float t = std::clamp(buffered[i % 8], 0.0f, 1.0f);
            sideValues[i] = t;
            for (int j = 0; j < per; ++j)
            {
                const size_t a = size_t(i * per + j);
                current[a] = straight[a] + (bent[a] - straight[a]) * t;
            }
        }
        const size_t closing = size_t(kBeamSides * per);
        current[closing] = straight[closing] + (bent[closing] - straight[closing]) * sideValues[kBeamSides - 1];
        std::copy(current.begin(), current.end(), shown.begin());
        benchmark::DoNotOptimize(shown.data());
    }
}
} // namespace

BENCHMARK(BM_TrailStylerPerFrame_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrailStylerPerFrame_Cpp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserBeamPerFrame_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LaserBeamPerFrame_Cpp)->Unit(benchmark::kMicrosecond);
