// The text rendering module as scripts see it ("VexalEngine.TextRenderingModule.dll"): fonts with
// their texture-rebuilt notification, and the text generator that caches one layout at a time.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Object.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/TextAnchor.h"
#include "Managed/Engine/TextRendering/UIVertex.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Transform/RectTransform.h"

namespace VexalEngine::icalls
{
using TextSelf = ScriptingObjectPtr;
VX_MANAGED_ICALL(Font_get_material, "VexalEngine.Font::get_material()", ScriptingObjectPtr (*)(TextSelf));
VX_MANAGED_ICALL(Font_get_dynamic, "VexalEngine.Font::get_dynamic()", ScriptingBool (*)(TextSelf));
VX_MANAGED_ICALL(Font_get_fontSize, "VexalEngine.Font::get_fontSize()", int32_t (*)(TextSelf));
VX_MANAGED_ICALL(Font_HasCharacter, "VexalEngine.Font::HasCharacter(System.Int32)", ScriptingBool (*)(TextSelf, int32_t));

VX_MANAGED_ICALL(TextGenerator_Internal_Create, "VexalEngine.TextGenerator::Internal_Create()", void* (*)());
VX_MANAGED_ICALL(TextGenerator_Internal_Destroy, "VexalEngine.TextGenerator::Internal_Destroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(TextGenerator_get_characterCount, "VexalEngine.TextGenerator::get_characterCount()", int32_t (*)(TextSelf));
VX_MANAGED_ICALL(TextGenerator_get_lineCount, "VexalEngine.TextGenerator::get_lineCount()", int32_t (*)(TextSelf));
VX_MANAGED_ICALL(TextGenerator_get_rectExtents_Injected, "VexalEngine.TextGenerator::get_rectExtents_Injected(VexalEngine.Rect&)", void (*)(TextSelf, Rectf*));
VX_MANAGED_ICALL(TextGenerator_GetVerticesInternal, "VexalEngine.TextGenerator::GetVerticesInternal(System.Object)", void (*)(TextSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(TextGenerator_GetCharactersInternal, "VexalEngine.TextGenerator::GetCharactersInternal(System.Object)", void (*)(TextSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(TextGenerator_GetLinesInternal, "VexalEngine.TextGenerator::GetLinesInternal(System.Object)", void (*)(TextSelf, ScriptingObjectPtr));
VX_MANAGED_ICALL(TextGenerator_Populate_Internal_Injected,
                 "VexalEngine.TextGenerator::Populate_Internal_Injected(System.String,VexalEngine.Font,VexalEngine.Color&,System.Int32,System.Single,System.Single,"
                 "VexalEngine.FontStyle,System.Boolean,System.Boolean,System.Int32,System.Int32,System.Int32,System.Int32,System.Boolean,VexalEngine.TextAnchor,"
                 "System.Single,System.Single,System.Single,System.Single,System.Boolean,System.Boolean,System.UInt32&)",
                 ScriptingBool (*)(TextSelf, ScriptingStringPtr, ScriptingObjectPtr, const ColorRGBAf*, int32_t, float, float, int32_t, ScriptingBool,
                                   ScriptingBool, int32_t, int32_t, int32_t, int32_t, ScriptingBool, int32_t, float, float, float, float, ScriptingBool,
                                   ScriptingBool, uint32_t*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
class Font;
using FontTextureRebuildCallback = vexrt::Action<>;
using FontRebuilt = vexrt::Action<Font*>;

#define VX_VALUES_FontStyle(V) V(Normal, 0) V(Bold, 1) V(Italic, 2) V(BoldAndItalic, 3)
VX_ENUM(FontStyle, int32_t, "VexalEngine", "FontStyle", kTextRenderingModuleImage)
#define VX_VALUES_HorizontalWrapMode(V) V(Wrap, 0) V(Overflow, 1)
VX_ENUM(HorizontalWrapMode, int32_t, "VexalEngine", "HorizontalWrapMode", kTextRenderingModuleImage)
#define VX_VALUES_VerticalWrapMode(V) V(Truncate, 0) V(Overflow, 1)
VX_ENUM(VerticalWrapMode, int32_t, "VexalEngine", "VerticalWrapMode", kTextRenderingModuleImage)
#define VX_VALUES_TextGenerationError(V) V(None, 0) V(CustomSizeOnNonDynamicFont, 1) V(CustomStyleOnNonDynamicFont, 2) V(NoFont, 4)
VX_ENUM(TextGenerationError, int32_t, "VexalEngine", "TextGenerationError", kTextRenderingModuleImage)

#define VX_MEMBERS_Font(F, S, M, X) \
    S(FontRebuilt*, textureRebuilt, FieldAttr::Private) \
    F(FontTextureRebuildCallback*, textureRebuildCallback, FieldAttr::Private) \
    M("add_textureRebuilt", &Font::add_textureRebuilt, MethodAttr::Public | MethodAttr::SpecialName) \
    M("remove_textureRebuilt", &Font::remove_textureRebuilt, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_material", &Font::get_material, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_dynamic", &Font::get_dynamic, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fontSize", &Font::get_fontSize, MethodAttr::Public | MethodAttr::SpecialName) \
    M("HasCharacter", static_cast<bool (Font::*)(int32_t)>(&Font::HasCharacter), MethodAttr::Public) \
    M("HasCharacter", static_cast<bool (Font::*)(char16_t)>(&Font::HasCharacter), MethodAttr::Public) \
    M("InvokeTextureRebuilt_Internal", &Font::InvokeTextureRebuilt_Internal, MethodAttr::Private)
class Font : public Object
{
    VX_CLASS(Font, Object, "VexalEngine", "Font", kTextRenderingModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    static void add_textureRebuilt(FontRebuilt* listener) { Publish(listener, true); }
    static void remove_textureRebuilt(FontRebuilt* listener) { Publish(listener, false); }
    Material* get_material() { return static_cast<Material*>(FromScripting(icalls::Font_get_material(this))); }
    bool get_dynamic() { return icalls::Font_get_dynamic(this) != 0; }
    int32_t get_fontSize() { return icalls::Font_get_fontSize(this); }
    bool HasCharacter(int32_t c) { return icalls::Font_HasCharacter(this, c) != 0; }
    bool HasCharacter(char16_t c) { return HasCharacter(int32_t(c)); }
    // Called by the engine after it rebuilt a dynamic font's glyph texture.
    static void InvokeTextureRebuilt_Internal(Font* font);

private:
    static void Publish(FontRebuilt* listener, bool add);
};

#define VX_MEMBERS_TextGenerationSettings(F, S, M, X) \
    F(Font*, font, FieldAttr::Public) \
    F(Color, color, FieldAttr::Public) \
    F(int32_t, fontSize, FieldAttr::Public) \
    F(float, lineSpacing, FieldAttr::Public) \
    F(bool, richText, FieldAttr::Public) \
    F(float, scaleFactor, FieldAttr::Public) \
    F(FontStyle, fontStyle, FieldAttr::Public) \
    F(TextAnchor, textAnchor, FieldAttr::Public) \
    F(bool, alignByGeometry, FieldAttr::Public) \
    F(bool, resizeTextForBestFit, FieldAttr::Public) \
    F(int32_t, resizeTextMinSize, FieldAttr::Public) \
    F(int32_t, resizeTextMaxSize, FieldAttr::Public) \
    F(bool, updateBounds, FieldAttr::Public) \
    F(VerticalWrapMode, verticalOverflow, FieldAttr::Public) \
    F(HorizontalWrapMode, horizontalOverflow, FieldAttr::Public) \
    F(Vector2, generationExtents, FieldAttr::Public) \
    F(Vector2, pivot, FieldAttr::Public) \
    F(bool, generateOutOfBounds, FieldAttr::Public) \
    M("Equals", &TextGenerationSettings::Equals, MethodAttr::Public)
struct TextGenerationSettings
{
    VX_STRUCT(TextGenerationSettings, "VexalEngine", "TextGenerationSettings", kTextRenderingModuleImage, TypeAttr::Public)
    // Whether a layout made with `other` can stand for one made with these: floats compare
    // approximately, the fonts last, and generateOutOfBounds not at all.
    bool Equals(TextGenerationSettings other) const;
};

using UIVertexList = vexrt::List<UIVertex>;
using UICharInfoList = vexrt::List<UICharInfo>;
using UILineInfoList = vexrt::List<UILineInfo>;

#define VX_MEMBERS_TextGenerator(F, S, M, X) \
    F(void*, nativeHandle, FieldAttr::Assembly) \
    F(vexrt::String*, lastString, FieldAttr::Private) \
    F(TextGenerationSettings, lastSettings, FieldAttr::Private) \
    F(bool, hasGenerated, FieldAttr::Private) \
    F(TextGenerationError, lastError, FieldAttr::Private) \
    F(UIVertexList*, vertices, FieldAttr::Private) \
    F(UICharInfoList*, characters, FieldAttr::Private) \
    F(UILineInfoList*, lines, FieldAttr::Private) \
    F(bool, verticesFetched, FieldAttr::Private) \
    F(bool, charactersFetched, FieldAttr::Private) \
    F(bool, linesFetched, FieldAttr::Private) \
    M(".ctor", static_cast<void (TextGenerator::*)()>(&TextGenerator::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (TextGenerator::*)(int32_t)>(&TextGenerator::Ctor), MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Dispose", &TextGenerator::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("get_characterCount", &TextGenerator::get_characterCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_characterCountVisible", &TextGenerator::get_characterCountVisible, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lineCount", &TextGenerator::get_lineCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rectExtents", &TextGenerator::get_rectExtents, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Invalidate", &TextGenerator::Invalidate, MethodAttr::Public) \
    M("GetVertices", &TextGenerator::GetVertices, MethodAttr::Public) \
    M("GetCharacters", &TextGenerator::GetCharacters, MethodAttr::Public) \
    M("GetLines", &TextGenerator::GetLines, MethodAttr::Public) \
    M("get_verts", &TextGenerator::get_verts, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_characters", &TextGenerator::get_characters, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lines", &TextGenerator::get_lines, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Populate", &TextGenerator::Populate, MethodAttr::Public) \
    M("PopulateWithErrors", &TextGenerator::PopulateWithErrors, MethodAttr::Public) \
    M("PopulateWithError", &TextGenerator::PopulateWithError, MethodAttr::Private) \
    M("GetPreferredWidth", &TextGenerator::GetPreferredWidth, MethodAttr::Public) \
    M("GetPreferredHeight", &TextGenerator::GetPreferredHeight, MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IDisposable>)
class TextGenerator : public vexrt::Object
{
    VX_CLASS(TextGenerator, vexrt::Object, "VexalEngine", "TextGenerator", kTextRenderingModuleImage, TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() { Ctor(50); }
    void Ctor(int32_t initialCapacity);
    void Dispose();
    void Finalize() override;

    int32_t get_characterCount() { return icalls::TextGenerator_get_characterCount(this); }
    int32_t get_characterCountVisible() { return get_characterCount() - 1; }
    int32_t get_lineCount() { return icalls::TextGenerator_get_lineCount(this); }
    Rect get_rectExtents();
    void Invalidate() { hasGenerated = false; }
    void GetVertices(UIVertexList* vertices);
    void GetCharacters(UICharInfoList* characters);
    void GetLines(UILineInfoList* lines);
    UIVertexList* get_verts();
    UICharInfoList* get_characters();
    UILineInfoList* get_lines();

    bool Populate(vexrt::String* text, TextGenerationSettings settings) { return PopulateWithError(text, settings) == TextGenerationError::None; }
    bool PopulateWithErrors(vexrt::String* text, TextGenerationSettings settings, VexalEngine::Object* context);
    TextGenerationError PopulateWithError(vexrt::String* text, TextGenerationSettings settings);
    float GetPreferredWidth(vexrt::String* text, TextGenerationSettings settings);
    float GetPreferredHeight(vexrt::String* text, TextGenerationSettings settings);

private:
    TextGenerationError PopulateAlways(vexrt::String* text, TextGenerationSettings settings);
    TextGenerationSettings ValidatedSettings(TextGenerationSettings settings);
};
} // namespace VexalEngine
