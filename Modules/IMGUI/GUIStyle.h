#pragma once
// How immediate-mode GUI controls look and measure: GUIStyle (eight visual states, offsets, font
// and text settings) and GUIContent (text, image, tooltip); the style's drawing of background,
// image and text, its size for a content, and the four GUI materials; the default font and skin.
#include <cstdint>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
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

struct RectOffset
{
    int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct GUIStyleState
{
    PPtr<Texture2D> m_Background;
    ColorRGBAf m_TextColor{0, 0, 0, 1};
    bool HasBackground() const;
};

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

struct GUIStyle
{
    enum State : int32_t
    {
        kNormal,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
        kStateCount
    };
    enum ImagePosition : int32_t
    {
        kImageLeft = 0,
        kImageAbove = 1,
        kImageOnly = 2,
        kTextOnly = 3,
    };

    GUIStyle();

    core::string m_Name{kMemString};
    GUIStyleState m_States[kStateCount];
    RectOffset m_Border, m_Margin, m_Padding, m_Overflow;
    PPtr<TextRendering::Font> m_Font;
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = kImageLeft;
    Vector2f m_ContentOffset{0, 0};
    Vector2f m_ClipOffset{0, 0};
    float m_FixedWidth = 0, m_FixedHeight = 0;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;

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

namespace GUILayoutUtility
{
// No GUI windows exist in this player: every window is (0, 0, 0, 0) and moves nowhere.
inline Rectf GetWindowRect(GUIState&, int32_t) { return Rectf{0, 0, 0, 0}; }
inline void MoveWindow(GUIState&, int32_t, const Rectf&) {}
} // namespace GUILayoutUtility
