#pragma once
// TextRenderingModule: the text module's one ITextRendering, published while the module is
// initialised; the module's initialise and clean-up steps.
#include "Runtime/Interfaces/ITextRendering.h"

namespace TextRendering
{
class TextRenderingModule final : public ITextRendering
{
public:
    CachedTextMesh* GetTextMesh(const UTF16String& text, Font* font, const TextMeshRequest& request) override;
    Vector2f GetCaretPosition(CachedTextMesh& mesh, const Rectf& rect, int32_t index) override;
    int32_t GetCaretIndex(CachedTextMesh& mesh, const Rectf& rect, Vector2f point) override;
    void ClearTextMeshCache() override;
    int32_t GetIndexAtWidth(Font& font, const uint16_t* text, int32_t count, int32_t size, int32_t style, float width) override;
};

// Resets every font's cached texture, then flushes the text mesh cache.
void RefreshFontsAndTextMeshes();
void InitializeTextRenderingModule();
void CleanupTextRenderingModule();
bool IsTextRenderingModuleInitialized();
} // namespace TextRendering
