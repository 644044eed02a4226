#pragma once
// The one owner of the canvases that draw on their own, in drawing order, with each canvas's
// set of renderers changed since its last rebuild; and the hooks through which the player loop,
// the frame renderer and on-request camera renders reach the canvas UI.
#include <cstdint>
#include <map>
#include <set>
#include <vector>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector2.h"

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;

class CanvasManager
{
public:
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    void SortCanvases();
    // The canvas's position in the list; the list's length when it is not listed.
    int32_t GetRenderOrder(const Canvas& canvas) const;
    const std::vector<Canvas*>& GetCanvases() const { return m_Canvases; }

    void AddDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderer(Canvas* canvas, CanvasRenderer* renderer);
    void RemoveDirtyRenderers(Canvas* canvas);
    void SyncDirtyRenderers(JobFence& fence, Canvas* canvas);
    size_t GetDirtyRendererCount(Canvas* canvas);

    // The hooks' work.
    static void UpdateCanvasRectTransforms();
    static void PlaceCameraCanvases();
    static void WillRenderCanvases();
    // Camera set: 2 the cameras rendering into textures, 1 those rendering to the screen.
    static void EmitCanvasGeometry(int32_t cameraSet, int32_t display);
    static void EmitGeometryForCamera(Camera* camera);
    static void RenderOverlayCanvases(int32_t display);
    static void BeginOverlayRendering(int32_t display);
    void WarnOverlayCanvasInVR(Canvas& canvas);

private:
    std::vector<Canvas*> m_Canvases;
    std::map<Canvas*, std::set<CanvasRenderer*>> m_DirtyRenderers;
    bool m_OverlayWarningGiven = false;
};

// Made by the canvas class's set-up, which installs the hooks; gone at its clean-up.
void InitializeCanvasManager();
void CleanupCanvasManager();
CanvasManager* GetCanvasManager();

// The pixel size of a display: the display's rendering size for 1 up to the display count,
// the screen's otherwise.
Vector2f GetDisplaySize(int32_t display);
} // namespace UI
