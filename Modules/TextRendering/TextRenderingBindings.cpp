#include "Modules/TextRendering/TextRenderingBindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Export/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/Utilities/UTF16String.h"

using TextRendering::Font;
using TextRenderingPrivate::TextGenerationSettings;
using TextRenderingPrivate::TextGenerator;

namespace
{
TextGenerator& Generator(ScriptingObjectPtr self) { return *RequireNativeHandle<TextGenerator>(self); }
Font& NativeFont(ScriptingObjectPtr self) { return *RequireNativeObject<Font>(self); }

template <class T>
void CopyToList(ScriptingObjectPtr list, ScriptingClassPtr elementClass, const dynamic_array<T>& from, const char* message)
{
    if (list == nullptr)
        Scripting::RaiseArgumentException("%s", message);
    // The list arrives as a plain object: its array is written only as the records it holds.
    if (!ManagedListHoldsElementsOf(list, elementClass))
        Scripting::RaiseArgumentException("%s", "The list does not hold the layout's records.");
    ManagedListLayout& fields = ManagedListFields(list);
    const uint32_t count = uint32_t(from.size());
    if (T* out = static_cast<T*>(ManagedListPrepare(fields, elementClass, sizeof(T), count)))
        std::copy(from.begin(), from.end(), out);
    ManagedListCommit(fields, count);
}
} // namespace

namespace TextGeneratorBindings
{
void get_rectExtents_Injected(ScriptingObjectPtr self, Rectf* out)
{
    const TextGenerator& g = Generator(self);
    *out = Rectf{0, 0, g.extentsWidth, g.extentsHeight};
}
int32_t get_characterCount(ScriptingObjectPtr self) { return Generator(self).GetCharacterCount(); }
int32_t get_lineCount(ScriptingObjectPtr self) { return Generator(self).GetLineCount(); }
void* Internal_Create() { return new TextGenerator(); }
void Internal_Destroy(void* generator) { delete static_cast<TextGenerator*>(generator); }

ScriptingBool Populate_Internal_Injected(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color, int32_t fontSize,
                                         float scaleFactor, float lineSpacing, int32_t style, ScriptingBool richText, ScriptingBool resizeTextForBestFit,
                                         int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
                                         ScriptingBool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                                         ScriptingBool generateOutOfBounds, ScriptingBool alignByGeometry, uint32_t* error)
{
    TextGenerator& generator = Generator(self);
    TextGenerationSettings settings;
    settings.color = color != nullptr ? *color : ColorRGBAf(1, 1, 1, 1);
    settings.pointSize = fontSize;
    settings.scale = scaleFactor;
    settings.spacingFactor = lineSpacing;
    settings.style = style;
    settings.parseTags = ScriptingBoolToBool(richText);
    settings.bestFit = ScriptingBoolToBool(resizeTextForBestFit);
    settings.bestFitMin = resizeTextMinSize;
    settings.bestFitMax = resizeTextMaxSize;
    settings.verticalMode = verticalOverflow;
    settings.horizontalMode = horizontalOverflow;
    settings.measureOverflow = ScriptingBoolToBool(updateBounds);
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.keepOverflowingLines = ScriptingBoolToBool(generateOutOfBounds);
    settings.geometryAlign = ScriptingBoolToBool(alignByGeometry);
    // The managed characters are read during the call only.
    UTF16String units;
    if (text != nullptr)
        units.BorrowScriptingString(text);
    uint32_t flags = 0;
    const bool valid = generator.Populate(units, GetNativeObjectOrNull<Font>(font), settings, flags);
    if (error != nullptr)
        *error = flags;
    return valid ? 1 : 0;
}

void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices)
{
    CopyToList(vertices, GetTextRenderingModuleScriptingClasses().uIVertex, Generator(self).vertices, "The vertices list cannot be null");
}
void GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr characters)
{
    CopyToList(characters, GetTextRenderingModuleScriptingClasses().uICharInfo, Generator(self).characters, "The characters list cannot be null");
}
void GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr lines)
{
    CopyToList(lines, GetTextRenderingModuleScriptingClasses().uILineInfo, Generator(self).lines, "The lines list cannot be null");
}
} // namespace TextGeneratorBindings

namespace FontBindings
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self)
{
    const int32_t material = NativeFont(self).GetMaterial();
    return material != 0 ? ScriptingWrapperForInstanceID(material) : nullptr;
}
ScriptingBool get_dynamic(ScriptingObjectPtr self) { return NativeFont(self).IsDynamic() ? 1 : 0; }
int32_t get_fontSize(ScriptingObjectPtr self) { return NativeFont(self).m_FontSize; }
ScriptingBool HasCharacter(ScriptingObjectPtr self, int32_t character) { return NativeFont(self).HasCharacter(uint32_t(character)) ? 1 : 0; }
} // namespace FontBindings
