#include "Modules/Physics2D/Public/ColliderTilingExtension.h"
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/SpriteRendererServices.h"
#include "Runtime/Geometry/AABB.h"

void ColliderTilingExtension::OnTilingPropertyChange(const SpriteTilingProperty* property)
{
    if (property != nullptr)
    {
        if (!SpriteTilingProperty::Differs(*property, m_SpriteTilingProperty))
            return;
        m_SpriteTilingProperty = *property;
    }
    else
        m_SpriteTilingProperty.drawMode = 0;
    if (m_AutoTiling)
        TilingChanged();
}

void ColliderTilingExtension::ReadTilingFromRenderer(GameObject& gameObject)
{
    SpriteRendererTiling renderer;
    if (QuerySpriteRendererTiling(gameObject, renderer) && SpriteTilingProperty::Differs(renderer.property, m_SpriteTilingProperty))
        m_SpriteTilingProperty = renderer.property;
}

bool ColliderTilingExtension::GetTilingBounds(GameObject& gameObject, AABB& out)
{
    SpriteRendererTiling renderer;
    if (QuerySpriteRendererTiling(gameObject, renderer) && renderer.sprite != nullptr)
    {
        out = renderer.spriteBounds;
        return true;
    }
    return GetRendererLocalBounds(gameObject, out);
}
