#pragma once
// An imported text or raw byte asset; also the base of the script asset, which keeps its source here.
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Utilities/CoreString.h"

class TextAsset : public NamedObject
{
    VX_DECLARE_OBJECT(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    TextAsset(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Script(kMemString) {}

    // Any bytes, NUL included.
    void SetScript(const core::string& script) { m_Script.assign(script.data(), script.size()); }
    const core::string& GetScript() const { return m_Script; }

protected:
    core::string m_Script;
};
