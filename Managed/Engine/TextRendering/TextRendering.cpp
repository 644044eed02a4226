#include "Managed/Engine/TextRendering/TextRendering.h"
#include "Managed/Engine/AtomicEvent.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/NativeHandleOwner.h"
#include "Managed/Engine/Mathf.h"

namespace VexalEngine
{
namespace
{
ObjectArray* OneArgument(vexrt::Object* argument)
{
    ObjectArray* args = ObjectArray::New(1);
    args->Elements()[0] = argument;
    return args;
}
} // namespace

void Font::Publish(FontRebuilt* listener, bool add) { ChangeListenersAtomically(textureRebuilt, listener, add); }

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    if (FontRebuilt* listeners = textureRebuilt)
        listeners->Invoke(font);
    if (font == nullptr)
        vexrt::RaiseNullReference();
    if (font->textureRebuildCallback)
        font->textureRebuildCallback->Invoke();
}

bool TextGenerationSettings::Equals(TextGenerationSettings other) const
{
    auto near = [](float a, float b) { return Mathf::Approximately(a, b); };
    return near(color.r, other.color.r) && near(color.g, other.color.g) && near(color.b, other.color.b) && near(color.a, other.color.a) &&
           fontSize == other.fontSize && near(scaleFactor, other.scaleFactor) && resizeTextMinSize == other.resizeTextMinSize &&
           resizeTextMaxSize == other.resizeTextMaxSize && near(lineSpacing, other.lineSpacing) && fontStyle == other.fontStyle &&
           richText == other.richText && textAnchor == other.textAnchor && alignByGeometry == other.alignByGeometry &&
           resizeTextForBestFit == other.resizeTextForBestFit && updateBounds == other.updateBounds && horizontalOverflow == other.horizontalOverflow &&
           verticalOverflow == other.verticalOverflow && near(generationExtents.x, other.generationExtents.x) &&
           near(generationExtents.y, other.generationExtents.y) && near(pivot.x, other.pivot.x) && near(pivot.y, other.pivot.y) &&
           VexalEngine::Object::op_Equality(font, other.font);
}

void TextGenerator::Ctor(int32_t initialCapacity)
{
    nativeHandle = icalls::TextGenerator_Internal_Create();
    vertices = UIVertexList::Create((initialCapacity + 1) * 4);
    characters = UICharInfoList::Create(initialCapacity + 1);
    lines = UILineInfoList::Create(20);
}

void TextGenerator::Dispose()
{
    if (nativeHandle == nullptr)
        return;
    icalls::TextGenerator_Internal_Destroy(nativeHandle);
    nativeHandle = nullptr;
}

void TextGenerator::Finalize()
{
    FinalizeReleasing(this, [this] { vexrt::IDisposable::Dispose(this); });
}

Rect TextGenerator::get_rectExtents()
{
    Rect extents{};
    icalls::TextGenerator_get_rectExtents_Injected(this, reinterpret_cast<Rectf*>(&extents));
    return extents;
}

void TextGenerator::GetVertices(UIVertexList* vertices)
{
    if (vertices == nullptr)
        vexrt::Raise<vexrt::ArgumentException>("The vertices list cannot be null");
    icalls::TextGenerator_GetVerticesInternal(this, vertices);
}

void TextGenerator::GetCharacters(UICharInfoList* characters)
{
    if (characters == nullptr)
        vexrt::Raise<vexrt::ArgumentException>("The characters list cannot be null");
    icalls::TextGenerator_GetCharactersInternal(this, characters);
}

void TextGenerator::GetLines(UILineInfoList* lines)
{
    if (lines == nullptr)
        vexrt::Raise<vexrt::ArgumentException>("The lines list cannot be null");
    icalls::TextGenerator_GetLinesInternal(this, lines);
}

UIVertexList* TextGenerator::get_verts()
{
    if (!verticesFetched)
    {
        GetVertices(vertices);
        verticesFetched = true;
    }
    return vertices;
}

UICharInfoList* TextGenerator::get_characters()
{
    if (!charactersFetched)
    {
        GetCharacters(characters);
        charactersFetched = true;
    }
    return characters;
}

UILineInfoList* TextGenerator::get_lines()
{
    if (!linesFetched)
    {
        GetLines(lines);
        linesFetched = true;
    }
    return lines;
}

bool TextGenerator::PopulateWithErrors(vexrt::String* text, TextGenerationSettings settings, VexalEngine::Object* context)
{
    const TextGenerationError error = PopulateWithError(text, settings);
    if (error == TextGenerationError::None)
        return true;
    if ((int32_t(error) & int32_t(TextGenerationError::CustomSizeOnNonDynamicFont)) != 0)
        Debug::LogErrorFormat(context, vexrt::NewStringUTF8("Font '{0}' is not dynamic, which is required to override its size"),
                              OneArgument(settings.font));
    if ((int32_t(error) & int32_t(TextGenerationError::CustomStyleOnNonDynamicFont)) != 0)
        Debug::LogErrorFormat(context, vexrt::NewStringUTF8("Font '{0}' is not dynamic, which is required to override its style"),
                              OneArgument(settings.font));
    return false;
}

TextGenerationError TextGenerator::PopulateWithError(vexrt::String* text, TextGenerationSettings settings)
{
    if (hasGenerated && vexrt::String::Equals(text, lastString) && settings.Equals(lastSettings))
        return lastError;
    lastError = PopulateAlways(text, settings);
    return lastError;
}

TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    const bool hasFont = VexalEngine::Object::op_Inequality(settings.font, nullptr);
    if (hasFont && settings.font->get_dynamic())
        return settings;
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        if (hasFont)
            Debug::LogWarningFormat(settings.font, vexrt::NewStringUTF8("Font size and style overrides are only supported for dynamic fonts. Font '{0}' is not dynamic."),
                                    OneArgument(settings.font->get_name()));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    if (settings.resizeTextForBestFit)
    {
        if (hasFont)
            Debug::LogWarningFormat(settings.font, vexrt::NewStringUTF8("BestFit is only supported for dynamic fonts. Font '{0}' is not dynamic."),
                                    OneArgument(settings.font->get_name()));
        settings.resizeTextForBestFit = false;
    }
    return settings;
}

TextGenerationError TextGenerator::PopulateAlways(vexrt::String* text, TextGenerationSettings settings)
{
    lastString = text;
    hasGenerated = true;
    verticesFetched = false;
    charactersFetched = false;
    linesFetched = false;
    lastSettings = settings;
    const TextGenerationSettings s = ValidatedSettings(settings);
    if (VexalEngine::Object::op_Equality(s.font, nullptr))
        return TextGenerationError::NoFont;
    uint32_t error = 0;
    icalls::TextGenerator_Populate_Internal_Injected(this, ToScripting(text), s.font, reinterpret_cast<const ColorRGBAf*>(&s.color), s.fontSize, s.scaleFactor,
                                                     s.lineSpacing, int32_t(s.fontStyle), s.richText ? 1 : 0, s.resizeTextForBestFit ? 1 : 0,
                                                     s.resizeTextMinSize, s.resizeTextMaxSize, int32_t(s.verticalOverflow), int32_t(s.horizontalOverflow),
                                                     s.updateBounds ? 1 : 0, int32_t(s.textAnchor), s.generationExtents.x, s.generationExtents.y, s.pivot.x,
                                                     s.pivot.y, s.generateOutOfBounds ? 1 : 0, s.alignByGeometry ? 1 : 0, &error);
    return TextGenerationError(int32_t(error));
}

float TextGenerator::GetPreferredWidth(vexrt::String* text, TextGenerationSettings settings)
{
    settings.horizontalOverflow = HorizontalWrapMode::Overflow;
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    settings.updateBounds = true;
    PopulateWithError(text, settings);
    return get_rectExtents().width;
}

float TextGenerator::GetPreferredHeight(vexrt::String* text, TextGenerationSettings settings)
{
    settings.verticalOverflow = VerticalWrapMode::Overflow;
    settings.updateBounds = true;
    PopulateWithError(text, settings);
    return get_rectExtents().height;
}
} // namespace VexalEngine
