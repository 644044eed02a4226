#pragma once
// How immediate-mode GUI controls look and measure: GUIStyle (eight visual states, offsets, font
// and text settings) and GUIContent (text, image, tooltip); the style's drawing of background,
// image and text, its size for a content, and the four GUI materials; the default font and skin.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/GUIStyleData.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/UTF16String.h"

class Material;
class Texture2D;
struct GUIState;
namespace TextRendering
{
class Font;
class CachedTextMesh;
} // namespace TextRendering

// The module's names for the stored records it draws with.
using RectOffset = RectOffsetData;
using GUIStyleState = GUIStyleStateData;

// Whether the state draws a background (its texture is loaded).
bool HasBackground(const GUIStyleState& state);

struct GUIContent
{
    UTF16String m_Text;
    UTF16String m_Tooltip;
    int32_t m_Image = 0;
    // The slot's own copies: the content outlives the managed strings it was filled from.
    static GUIContent& TempFromManaged(ScriptingObjectPtr managed);
};

// The rectangle overlap: a keeps its corner, width and height never negative.
void IntersectRect(Rectf& a, const Rectf& b);

struct GUIStyle : GUIStyleData
{
    enum ImagePosition : int32_t
    {
        kImageLeft = 0,
        kImageAbove = 1,
        kImageOnly = 2,
        kTextOnly = 3,
    };

    GUIStyle();

    // The style's font, else the GUI default font, else the built-in default font.
    TextRendering::Font* GetFont() const;
    float GetLineHeight() const;
    // Which of the eight states is drawn for these flags.
    const GUIStyleState& SelectState(bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus) const;
    void DrawWithControlID(GUIState& state, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on) const;
    Vector2f CalcSize(const GUIState& state, const GUIContent& content) const;
    TextRendering::CachedTextMesh* GetTextMesh(const GUIState& state, const Rectf& rect, const GUIContent& content, ColorRGBA32 color) const;

    static void SetDefaultFont(TextRendering::Font* font);
};

// The rectangles of a content in a content rectangle.
struct GUIContentLayout
{
    Rectf imageRect, textRect;
    bool hasImage = false, hasText = false;
    Vector2f contentSize{0, 0};
};
GUIContentLayout LayoutGUIContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int32_t imagePosition, int32_t alignment,
                                  Vector2f contentOffset);

TextRendering::Font* GetBuiltinDefaultFont();
// The built-in skin resource "GameSkin/GameSkin.guiskin", loaded on first use.
Object* GetDefaultSkinObject();
// The managed skin, or null (with an error) when the resource is missing.
ScriptingObjectPtr GetDefaultSkin();

Material* GetGUIBlitMaterial();
Material* GetGUIBlendMaterial();
Material* GetGUITextMaterial();
Material* GetGUIRoundedRectMaterial();
// The IMGUI clean-up: the four materials and the clip texture are made again on next use.
void ForgetGUIMaterials();
// Frees the temporary contents' copies of managed texts while the memory manager still runs
// (at exit the statics go after it).
void ReleaseTempGUIContents();

namespace GUILayoutUtility
{
// No GUI windows exist in this player: every window is (0, 0, 0, 0) and moves nowhere.
inline Rectf GetWindowRect(GUIState&, int32_t) { return Rectf{0, 0, 0, 0}; }
inline void MoveWindow(GUIState&, int32_t, const Rectf&) {}
} // namespace GUILayoutUtility
