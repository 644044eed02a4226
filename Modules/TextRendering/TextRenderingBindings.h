#pragma once
// Native halves of the internal calls of the managed TextGenerator (which keeps the native
// generator's pointer) and Font (which wraps a TextRendering::Font).
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Transform/RectTransform.h"

namespace TextGeneratorBindings
{
void get_rectExtents_Injected(ScriptingObjectPtr self, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::get_rectExtents_Injected", get_rectExtents_Injected);
int32_t get_characterCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::get_characterCount", get_characterCount);
int32_t get_lineCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::get_lineCount", get_lineCount);
void* Internal_Create();
VX_INTERNAL_CALL("VexalEngine.TextGenerator::Internal_Create", Internal_Create);
void Internal_Destroy(void* generator);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::Internal_Destroy", Internal_Destroy);
ScriptingBool Populate_Internal_Injected(ScriptingObjectPtr self, ScriptingStringPtr text, ScriptingObjectPtr font, const ColorRGBAf* color, int32_t fontSize,
                                         float scaleFactor, float lineSpacing, int32_t style, ScriptingBool richText, ScriptingBool resizeTextForBestFit,
                                         int32_t resizeTextMinSize, int32_t resizeTextMaxSize, int32_t verticalOverflow, int32_t horizontalOverflow,
                                         ScriptingBool updateBounds, int32_t anchor, float extentsX, float extentsY, float pivotX, float pivotY,
                                         ScriptingBool generateOutOfBounds, ScriptingBool alignByGeometry, uint32_t* error);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::Populate_Internal_Injected", Populate_Internal_Injected);
void GetVerticesInternal(ScriptingObjectPtr self, ScriptingObjectPtr vertices);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::GetVerticesInternal", GetVerticesInternal);
void GetCharactersInternal(ScriptingObjectPtr self, ScriptingObjectPtr characters);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::GetCharactersInternal", GetCharactersInternal);
void GetLinesInternal(ScriptingObjectPtr self, ScriptingObjectPtr lines);
VX_INTERNAL_CALL("VexalEngine.TextGenerator::GetLinesInternal", GetLinesInternal);
} // namespace TextGeneratorBindings

namespace FontBindings
{
ScriptingObjectPtr get_material(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Font::get_material", get_material);
ScriptingBool get_dynamic(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Font::get_dynamic", get_dynamic);
int32_t get_fontSize(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Font::get_fontSize", get_fontSize);
ScriptingBool HasCharacter(ScriptingObjectPtr self, int32_t character);
VX_INTERNAL_CALL("VexalEngine.Font::HasCharacter", HasCharacter);
} // namespace FontBindings
