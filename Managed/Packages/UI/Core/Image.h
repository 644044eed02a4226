// The graphic that draws a sprite, plain, nine-sliced, tiled or partly filled; it sizes itself
// from the sprite for layout, hit-tests on the texture's alpha and waits for atlases not yet loaded.
#pragma once
#include "Managed/Engine/ISerializationCallbackReceiver.h"
#include "Managed/Engine/Sprite.h"
#include "Managed/Engine/SpriteAtlas.h"
#include "Managed/Packages/UI/Core/MaskableGraphic.h"
#include "Managed/Packages/UI/Layout/LayoutInterfaces.h"

namespace VexalEngine::UI
{
#define VX_VALUES_ImageType(V) V(Simple, 0) V(Sliced, 1) V(Tiled, 2) V(Filled, 3)
VX_ENUM(ImageType, int32_t, "VexalEngine.UI", "Type", kUIImage)
#define VX_VALUES_FillMethod(V) V(Horizontal, 0) V(Vertical, 1) V(Radial90, 2) V(Radial180, 3) V(Radial360, 4)
VX_ENUM(FillMethod, int32_t, "VexalEngine.UI", "FillMethod", kUIImage)

// The sprite field was stored as "m_Frame" before.
#define VX_MEMBERS_FormerlyFrameAttribute(F, S, M, X) M(".ctor", &FormerlyFrameAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class FormerlyFrameAttribute : public FormerlySerializedAsAttribute
{
    VX_CLASS(FormerlyFrameAttribute, FormerlySerializedAsAttribute, "VexalEngine.UI", "FormerlyFrameAttribute", kUIImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Ctor() { FormerlySerializedAsAttribute::Ctor(vexrt::NewStringUTF8("m_Frame")); }
};

class Image;
using ImageList = vexrt::List<Image*>;
using Vector2Array = vexrt::ArrayOf<Vector2>;
using Vector3Array = vexrt::ArrayOf<Vector3>;

#define VX_MEMBERS_Image(F, S, M, X) \
    S(Material*, s_ETC1DefaultUI, FieldAttr::Family) \
    S(Vector2Array*, s_VertScratch, FieldAttr::Private | FieldAttr::InitOnly) \
    S(Vector2Array*, s_UVScratch, FieldAttr::Private | FieldAttr::InitOnly) \
    S(Vector3Array*, s_Xy, FieldAttr::Private | FieldAttr::InitOnly) \
    S(Vector3Array*, s_Uv, FieldAttr::Private | FieldAttr::InitOnly) \
    S(ImageList*, m_TrackedTexturelessImages, FieldAttr::Private) \
    S(bool, s_Initialized, FieldAttr::Private) \
    S(U2D::AtlasRegistration*, s_RebuildImage, FieldAttr::Private) \
    F(Sprite*, m_Sprite, FieldAttr::Private, SerializeField, FormerlyFrameAttribute) \
    F(Sprite*, m_OverrideSprite, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ImageType, m_Type, FieldAttr::Private, SerializeField) \
    F(bool, m_PreserveAspect, FieldAttr::Private, SerializeField) \
    F(bool, m_FillCenter, FieldAttr::Private, SerializeField) \
    F(FillMethod, m_FillMethod, FieldAttr::Private, SerializeField) \
    F(float, m_FillAmount, FieldAttr::Private, SerializeField) \
    F(bool, m_FillClockwise, FieldAttr::Private, SerializeField) \
    F(int32_t, m_FillOrigin, FieldAttr::Private, SerializeField) \
    F(float, m_AlphaHitTestMinimumThreshold, FieldAttr::Private, SerializeField) \
    F(bool, m_Tracked, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_UseSpriteMesh, FieldAttr::Private, SerializeField) \
    M(".ctor", &Image::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_sprite", &Image::get_sprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sprite", &Image::set_sprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_overrideSprite", &Image::get_overrideSprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_overrideSprite", &Image::set_overrideSprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_activeSprite", &Image::get_activeSprite, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_type", &Image::get_type, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_type", &Image::set_type, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_preserveAspect", &Image::get_preserveAspect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_preserveAspect", &Image::set_preserveAspect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fillCenter", &Image::get_fillCenter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillCenter", &Image::set_fillCenter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fillMethod", &Image::get_fillMethod, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillMethod", &Image::set_fillMethod, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fillAmount", &Image::get_fillAmount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillAmount", &Image::set_fillAmount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fillClockwise", &Image::get_fillClockwise, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillClockwise", &Image::set_fillClockwise, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_fillOrigin", &Image::get_fillOrigin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillOrigin", &Image::set_fillOrigin, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_eventAlphaThreshold", &Image::get_eventAlphaThreshold, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_eventAlphaThreshold", &Image::set_eventAlphaThreshold, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_alphaHitTestMinimumThreshold", &Image::get_alphaHitTestMinimumThreshold, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_alphaHitTestMinimumThreshold", &Image::set_alphaHitTestMinimumThreshold, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_useSpriteMesh", &Image::get_useSpriteMesh, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_useSpriteMesh", &Image::set_useSpriteMesh, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_defaultETC1GraphicMaterial", &Image::get_defaultETC1GraphicMaterial, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hasBorder", &Image::get_hasBorder, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pixelsPerUnit", &Image::get_pixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnBeforeSerialize", &Image::OnBeforeSerialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnAfterDeserialize", &Image::OnAfterDeserialize, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputHorizontal", &Image::CalculateLayoutInputHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("CalculateLayoutInputVertical", &Image::CalculateLayoutInputVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_minWidth", &Image::get_minWidth, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_preferredWidth", &Image::get_preferredWidth, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_flexibleWidth", &Image::get_flexibleWidth, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_minHeight", &Image::get_minHeight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_preferredHeight", &Image::get_preferredHeight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_flexibleHeight", &Image::get_flexibleHeight, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_layoutPriority", &Image::get_layoutPriority, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("IsRaycastLocationValid", &Image::IsRaycastLocationValid, MethodAttr::Public | MethodAttr::Virtual) \
    M("RadialCut", static_cast<bool (*)(Vector3Array*, Vector3Array*, float, bool, int32_t)>(&Image::RadialCut), MethodAttr::Private) \
    M("RadialCut", static_cast<void (*)(Vector3Array*, float, float, bool, int32_t)>(&Image::RadialCut), MethodAttr::Private) \
    X(vexrt::Implements<ISerializationCallbackReceiver>) \
    X(vexrt::Implements<ILayoutElement>) \
    X(vexrt::Implements<ICanvasRaycastFilter>)
class Image : public MaskableGraphic
{
    VX_CLASS(Image, MaskableGraphic, "VexalEngine.UI", "Image", kUIImage, TypeAttr::Public)
    void Ctor();

    Sprite* get_sprite() { return m_Sprite; }
    void set_sprite(Sprite* value);
    Sprite* get_overrideSprite() { return get_activeSprite(); }
    void set_overrideSprite(Sprite* value);
    // The override when set, else the sprite.
    Sprite* get_activeSprite() { return !EventSystems::IsNull(m_OverrideSprite) ? m_OverrideSprite : m_Sprite; }
    ImageType get_type() const { return m_Type; }
    void set_type(ImageType value) { SetDirtyIfChanged(m_Type, value); }
    bool get_preserveAspect() const { return m_PreserveAspect; }
    void set_preserveAspect(bool value) { SetDirtyIfChanged(m_PreserveAspect, value); }
    bool get_fillCenter() const { return m_FillCenter; }
    void set_fillCenter(bool value) { SetDirtyIfChanged(m_FillCenter, value); }
    FillMethod get_fillMethod() const { return m_FillMethod; }
    void set_fillMethod(FillMethod value);
    float get_fillAmount() const { return m_FillAmount; }
    void set_fillAmount(float value);
    bool get_fillClockwise() const { return m_FillClockwise; }
    void set_fillClockwise(bool value) { SetDirtyIfChanged(m_FillClockwise, value); }
    int32_t get_fillOrigin() const { return m_FillOrigin; }
    void set_fillOrigin(int32_t value) { SetDirtyIfChanged(m_FillOrigin, value); }
    float get_eventAlphaThreshold() const { return 1.0f - m_AlphaHitTestMinimumThreshold; }
    void set_eventAlphaThreshold(float value) { m_AlphaHitTestMinimumThreshold = 1.0f - value; }
    float get_alphaHitTestMinimumThreshold() const { return m_AlphaHitTestMinimumThreshold; }
    void set_alphaHitTestMinimumThreshold(float value) { m_AlphaHitTestMinimumThreshold = value; }
    bool get_useSpriteMesh() const { return m_UseSpriteMesh; }
    void set_useSpriteMesh(bool value) { SetDirtyIfChanged(m_UseSpriteMesh, value); }
    bool get_tracked() const { return m_Tracked; }

    static Material* get_defaultETC1GraphicMaterial();
    bool get_hasBorder();
    // Sprite pixels per canvas unit.
    float get_pixelsPerUnit();
    Texture* get_mainTexture() override;
    Material* get_material() override;
    void set_material(Material* value) override { Graphic::set_material(value); }

    void OnBeforeSerialize() {}
    void OnAfterDeserialize();

    void SetNativeSize() override;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float get_minWidth() { return 0; }
    virtual float get_preferredWidth();
    virtual float get_flexibleWidth() { return -1; }
    virtual float get_minHeight() { return 0; }
    virtual float get_preferredHeight();
    virtual float get_flexibleHeight() { return -1; }
    virtual int32_t get_layoutPriority() { return 0; }
    virtual bool IsRaycastLocationValid(Vector2 screenPoint, Camera* eventCamera);

    // Atlas tracking: images whose sprite has no texture yet wait for its atlas.
    static void TrackImage(Image* image);
    static void UnTrackImage(Image* image);
    static void RebuildImage(U2D::SpriteAtlas* spriteAtlas);
    static ImageList* TrackedImages();

    // The pie-slice cut of one quad of a radial fill; false when nothing of it is drawn.
    static bool RadialCut(Vector3Array* xy, Vector3Array* uv, float fill, bool invert, int32_t corner);
    static void RadialCut(Vector3Array* xy, float cos, float sin, bool invert, int32_t corner);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void UpdateMaterial() override;
    void OnPopulateMesh(VertexHelper* toFill) override;
    using MaskableGraphic::OnPopulateMesh;

private:
    template <class T>
    void SetDirtyIfChanged(T& field, T value)
    {
        if (SetPropertyUtility::SetStruct(field, value))
            SetVerticesDirty();
    }
    void TrackSprite();
    Vector2 MapCoordinate(Vector2 local, Rect rect);

    // Geometry of each drawing type.
    Vector4 GetDrawingDimensions(bool shouldPreserveAspect);
    void PreserveSpriteAspectRatio(Rect& rect, Vector2 spriteSize);
    Vector4 GetAdjustedBorders(Vector4 border, Rect adjustedRect);
    void GenerateSimpleSprite(VertexHelper* vh, bool lPreserveAspect);
    void GenerateSprite(VertexHelper* vh, bool lPreserveAspect);
    void GenerateSlicedSprite(VertexHelper* toFill);
    void GenerateTiledSprite(VertexHelper* toFill);
    void GenerateFilledSprite(VertexHelper* toFill, bool preserveAspect);
    static void AddQuad(VertexHelper* vh, Vector3Array* quadPositions, Color32 color, Vector3Array* quadUVs);
    static void AddQuad(VertexHelper* vh, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax);
    static void EnsureScratch();
    void LogTooManyTiles();
};
} // namespace VexalEngine::UI
