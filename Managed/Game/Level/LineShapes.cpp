#include <vector>
#include "Managed/Engine/Graphics.h"
#include "Managed/Engine/Matrix4x4.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"

namespace Brellix::Game
{
using VexalEngine::Gizmos;
using VexalEngine::Quaternion;
using VexalEngine::Time;

namespace
{
Vector3Array* ToArray(const std::vector<Vector3>& points)
{
    Vector3Array* array = Vector3Array::New(int32_t(points.size()));
    std::copy(points.begin(), points.end(), array->Elements());
    return array;
}

// The positions a line shows: count first, then the points.
void ShowPoints(LineRenderer* line, Vector3Array* points)
{
    NotNull(line)->set_positionCount(int32_t(NotNull(points)->Length()));
    line->SetPositions(points);
}

// Property names stand for the same id for the whole run: looked up once, not every frame.
int32_t GlowColourId()
{
    static const int32_t id = VexalEngine::Shader::PropertyToID(GameText(kGlowColourProperty));
    return id;
}

float BandValue(FloatArray* bands, IntArray* sideBands, int32_t side) { return ElementOf(bands, ElementOf(sideBands, side)); }

struct ShapeRow
{
    int32_t sides;
    float startAngle;
};
constexpr ShapeRow kShapes[] = {{3, 0.0f}, {4, 45.0f}, {5, 36.0f}, {6, 30.0f}, {7, 25.714286f}, {8, 22.5f}, {20, 0.0f}, {60, 0.0f}};
struct OrientationRow
{
    Vector3 start, axis;
};
constexpr OrientationRow kOrientations[] = {{{1, 0, 0}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}}, {{0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {1, 0, 0}}};
} // namespace

void LinePathDrawer::SetLine()
{
    line = GetComponent<LineRenderer>();
    Alive(line)->set_useWorldSpace(false);
    const int32_t count = NotNull(points)->get_Count();
    Vector3Array* positions = Vector3Array::New(count);
    for (int32_t i = 0; i < count; ++i)
        positions->Elements()[i] = Alive(points->get_Item(i))->get_localPosition();
    ShowPoints(line, positions);
}

void LinePathDrawer::BuildLine()
{
    SetLine();
    built = true;
}

void LinePathDrawer::UpdateLine()
{
    if (liveUpdate)
        SetLine();
}

void LinePathDrawer::OnDrawGizmos()
{
    if (built)
        return;
    Gizmos::set_color(gizmoColour);
    Transform* own = TransformOf(this);
    childTransforms = GameObjectOf(this)->GetComponentsInChildren<Transform>();
    NotNull(points)->Clear();
    for (uint32_t i = 0; i < childTransforms->Length(); ++i)
        if (childTransforms->Elements()[i] != own)
            points->Add(childTransforms->Elements()[i]);
    for (int32_t i = 0; i < points->get_Count(); ++i)
    {
        const Vector3 at = vexrt::Ref(points->get_Item(i))->get_position();
        if (i > 0)
            Gizmos::DrawLine(vexrt::Ref(points->get_Item(i - 1))->get_position(), at);
        Gizmos::DrawWireSphere(at, 0.2f);
    }
}

float LinePathDrawer::SegmentLength(int32_t index)
{
    return Vector3::Distance(Alive(NotNull(points)->get_Item(index - 1))->get_position(), Alive(points->get_Item(index))->get_position());
}

float LinePathDrawer::TotalLength()
{
    float total = 0.0f;
    for (int32_t i = 1; i < NotNull(points)->get_Count(); ++i)
        total += SegmentLength(i);
    return total;
}

void LineEdgeCollider::Start()
{
    edgeCollider = GetComponent<EdgeCollider2D>();
    line = GetComponent<LineRenderer>();
    StartCoroutine(RebuildNextFrame());
}

vexrt::Coroutine LineEdgeCollider::RebuildNextFrame()
{
    co_yield nullptr;
    Rebuild();
}

void LineEdgeCollider::Update()
{
    if (liveUpdate)
        Rebuild();
}

void LineEdgeCollider::Rebuild()
{
    const int32_t count = Alive(line)->get_positionCount();
    Vector3Array* positions = Vector3Array::New(count);
    line->GetPositions(positions);
    points2D = Vector2Array::New(count);
    for (int32_t i = 0; i < count; ++i)
        points2D->Elements()[i] = Vector2{positions->Elements()[i].x, positions->Elements()[i].y};
    Alive(edgeCollider)->set_points(points2D);
}

void FractalShape::ReadTables()
{
    const bool known = shape >= 0 && shape < int32_t(std::size(kShapes));
    sides = known ? kShapes[shape].sides : 3;
    startAngle = known ? kShapes[shape].startAngle : 0.0f;
    const OrientationRow& row = kOrientations[orientation >= 0 && orientation < 3 ? orientation : 3];
    startVector = row.start;
    rotationAxis = row.axis;
}

Vector3Array* FractalShape::Vertices(bool closed)
{
    Vector3Array* vertices = Vector3Array::New(sides + (closed ? 1 : 0));
    Vector3 direction = Quaternion::AngleAxis(startAngle, rotationAxis) * startVector;
    const Quaternion step = Quaternion::AngleAxis(360.0f / float(sides), rotationAxis);
    for (int32_t i = 0; i < sides; ++i)
    {
        vertices->Elements()[i] = direction * radius;
        direction = step * direction;
    }
    if (closed)
        vertices->Elements()[sides] = vertices->Elements()[0];
    startVector = direction;
    return vertices;
}

void FractalShape::Awake()
{
    ReadTables();
    edges = ShapeEdgeList::Create();
    bendKeys = NotNull(bendCurve)->get_keys();
    straightPoints = Vertices(true);
    bentPoints = straightPoints;
    if (!passes)
        return;
    for (uint32_t i = 0; i < passes->Length(); ++i)
        Bend(bentPoints, passes->Elements()[i].invert, passes->Elements()[i].amount);
}

void FractalShape::Bend(Vector3Array* outline, bool invert, float amount)
{
    NotNull(edges)->Clear();
    const int32_t count = int32_t(NotNull(outline)->Length());
    for (int32_t i = 0; i + 1 < count; ++i)
    {
        const Vector3 start = outline->Elements()[i], end = outline->Elements()[i + 1];
        edges->Add(ShapeEdge{start, end, (end - start).get_normalized(), Vector3::Distance(start, end)});
    }
    const Quaternion turn = Quaternion::AngleAxis(invert ? -90.0f : 90.0f, rotationAxis);
    const int32_t keyCount = int32_t(NotNull(bendKeys)->Length());
    std::vector<Vector3> straight, bent;
    for (int32_t e = 0; e < edges->get_Count(); ++e)
    {
        const ShapeEdge edge = edges->get_Item(e);
        straight.push_back(edge.start);
        bent.push_back(edge.start);
        const Vector3 bendDirection = turn * edge.direction;
        for (int32_t k = 1; k < keyCount - 1; ++k)
        {
            const VexalEngine::Keyframe& key = bendKeys->Elements()[k];
            const Vector3 onEdge = edge.start + edge.direction * (edge.length * key.m_Time);
            straight.push_back(onEdge);
            bent.push_back(onEdge + bendDirection * (edge.length * key.m_Value * amount));
        }
    }
    if (edges->get_Count() > 0)
    {
        straight.push_back(edges->get_Item(0).start);
        bent.push_back(edges->get_Item(0).start);
    }
    straightPoints = ToArray(straight);
    bentPoints = ToArray(bent);
    smoothedPoints = Smooth(bentPoints, smoothSteps);
    ++passCount;
}

Vector3Array* FractalShape::Smooth(Vector3Array* points, int32_t steps)
{
    // Fewer than one step would never reach t = 1.
    const float dt = 1.0f / float(steps < 1 ? 1 : steps);
    const int32_t count = int32_t(NotNull(points)->Length());
    const Vector3* q = points->Elements();
    std::vector<Vector3> smoothed;
    for (int32_t i = 0; i + 2 < count; i += 2)
        for (float t = 0.0f; t <= 1.0f; t += dt)
            smoothed.push_back(Vector3::Lerp(Vector3::Lerp(q[i], q[i + 1], t), Vector3::Lerp(q[i + 1], q[i + 2], t), t));
    return ToArray(smoothed);
}

void FractalShape::OnDrawGizmos()
{
    ReadTables();
    gizmoVertices = Vertices(false);
    Transform* own = TransformOf(this);
    Gizmos::set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
    Gizmos::set_matrix(VexalEngine::Matrix4x4::TRS(own->get_position(), own->get_rotation(), own->get_lossyScale()));
    const Vector3* v = gizmoVertices->Elements();
    for (int32_t i = 0; i < sides; ++i)
        Gizmos::DrawLine(v[i], v[(i + 1) % sides]);
    halfSide = Vector3::Distance(v[0], v[sides > 1 ? 1 : 0]) * 0.5f;
}

void LaserBeam::Start()
{
    sideValues = FloatArray::New(sides);
    line = GetComponent<LineRenderer>();
    Alive(line)->set_enabled(true);
    line->set_useWorldSpace(false);
    ShowPoints(line, NotNull(straightPoints));
    currentPoints = Vector3Array::New(int32_t(straightPoints->Length()));
    materialInstance = VexalEngine::Material::Make(Alive(lineMaterial));
    line->set_material(materialInstance);
}

void LaserBeam::Update()
{
    SpectrumBands* bands = Alive(spectrum);
    if (colourise)
    {
        const int32_t property = GlowColourId();
        const Color target = baseColour * ElementOf(bands->audioBandBuffer, colourBand) * intensity;
        materialInstance->SetColor(property, Color::Lerp(materialInstance->GetColor(property), target, colourLerpSpeed * Time::get_deltaTime()));
    }
    if (passCount == 0)
        return;
    const int32_t per = (int32_t(straightPoints->Length()) - 1) / sides;
    const int32_t closing = sides * per;
    // The closing point is the last one written: a shorter array fails there before any is.
    ElementOf(currentPoints, closing);
    ElementOf(bentPoints, closing);
    ElementOf(sideValues, sides - 1);
    const Vector3* straight = straightPoints->Elements();
    const Vector3* bent = bentPoints->Elements();
    Vector3* current = currentPoints->Elements();
    for (int32_t i = 0; i < sides; ++i)
    {
        const float value = BandValue(bands->audioBandBuffer, sideBands, i);
        sideValues->Elements()[i] = value;
        // Vector3::Lerp's arithmetic, its clamp taken once a side.
        const float t = VexalEngine::Mathf::Clamp01(value);
        for (int32_t a = i * per; a < (i + 1) * per; ++a)
            current[a] = straight[a] + (bent[a] - straight[a]) * t;
    }
    current[closing] = Vector3::Lerp(straight[closing], bent[closing], sideValues->Elements()[sides - 1]);
    if (smooth)
    {
        smoothedPoints = Smooth(currentPoints, smoothSteps);
        ShowPoints(line, smoothedPoints);
    }
    else
        ShowPoints(line, currentPoints);
}

void TrailStyler::Start()
{
    clearColour = Color{0.0f, 0.0f, 0.0f, 0.0f};
    opaqueBlack = Color{0.0f, 0.0f, 0.0f, 1.0f};
    runners = TrailRunnerList::Create();
    Transform* own = TransformOf(this);
    const float share = 1.0f / float(sides);
    for (int32_t i = 0; i < sides; ++i)
    {
        auto* made = static_cast<GameObject*>(
            VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(runnerPrefab)), own->get_position(), Quaternion::get_identity(), own));
        auto* runner = vexrt::New<TrailRunner>();
        runner->runnerObject = made;
        runner->trail = Alive(made->GetComponent<VexalEngine::TrailRenderer>());
        runner->trail->set_material(VexalEngine::Material::Make(Alive(trailMaterial)));
        runner->colour = NotNull(colourGradient)->Evaluate(share * float(i));
        runner->trail->set_numCapVertices(capVertices);
        runner->trail->SetWidthCurve(widthCurve);
        Vector3Array* path = passCount < 1 ? straightPoints : (smooth ? smoothedPoints : straightPoints);
        const int32_t first = passCount < 1 ? i : (int32_t(NotNull(path)->Length()) / sides) * i;
        runner->targetIndex = first + 1;
        runner->target = ElementOf(path, first + 1);
        static_cast<Transform*>(made->get_transform())->set_localPosition(ElementOf(path, first));
        runners->Add(runner);
    }
}

void TrailStyler::Move()
{
    SpectrumBands* bands = Alive(spectrum);
    currentSpeed = VexalEngine::Mathf::Lerp(minSpeed, maxSpeed, bands->amplitude);
    const bool smoothed = smooth && passCount >= 1;
    Vector3Array* path = smoothed ? smoothedPoints : bentPoints;
    const int32_t count = int32_t(NotNull(smoothed ? smoothedPoints : straightPoints)->Length());
    for (int32_t i = 0; i < runners->get_Count(); ++i)
    {
        vexrt::Ref<TrailRunner> runner = runners->get_Item(i);
        if (speedPerBand)
            currentSpeed = VexalEngine::Mathf::Lerp(minSpeed, maxSpeed, BandValue(bands->audioBand, sideBands, i));
        auto* moved = static_cast<Transform*>(Alive(runner->runnerObject)->get_transform());
        Vector3 at = moved->get_localPosition();
        lastDistance = Vector3::Distance(at, runner->target);
        if (lastDistance < 0.05f)
        {
            at = runner->target;
            // Index 0 repeats the last point, so a lap starts again at 1.
            runner->targetIndex = runner->targetIndex < count - 1 ? runner->targetIndex + 1 : 1;
            runner->target = ElementOf(path, runner->targetIndex);
        }
        moved->set_localPosition(Vector3::MoveTowards(at, runner->target, Time::get_deltaTime() * currentSpeed));
    }
}

void TrailStyler::Style()
{
    SpectrumBands* bands = Alive(spectrum);
    const int32_t colourProperty = GlowColourId();
    static const int32_t shadeProperty = VexalEngine::Shader::PropertyToID(GameText(kSecondColourProperty));
    for (int32_t i = 0; i < runners->get_Count(); ++i)
    {
        vexrt::Ref<TrailRunner> runner = runners->get_Item(i);
        const float v = BandValue(bands->audioBandBuffer, sideBands, i);
        const float w = BandValue(bands->audioBand, sideBands, i);
        VexalEngine::Material* material = Alive(runner->trail)->get_material();
        material->SetColor(colourProperty, Color::Lerp(clearColour, runner->colour * colourMultiplier, v));
        material->SetColor(shadeProperty, Color::Lerp(clearColour, opaqueBlack, w));
        runner->trail->set_widthMultiplier(VexalEngine::Mathf::Lerp(minWidth, maxWidth, v));
        runner->trail->set_time(VexalEngine::Mathf::Lerp(minTime, maxTime, v));
    }
}
} // namespace Brellix::Game
