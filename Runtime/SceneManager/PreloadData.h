#pragma once
// The list of assets a scene's shared-assets file loads with the scene, stored at local
// file ID 1 of that file.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class PreloadData : public NamedObject
{
    VX_DECLARE_OBJECT(PreloadData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PreloadData(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

    // Resizes `out` to the asset count and copies their instance IDs.
    void GetAssetInstanceIDs(dynamic_array<int32_t>& out) const;

    static void InitializeClass();
    static void CleanupClass();

    dynamic_array<PPtr<Object>> m_Assets{kMemDynamicArray};
    dynamic_array<core::string> m_Dependencies{kMemDynamicArray};
    bool m_ExplicitDataLayout = false;
};
