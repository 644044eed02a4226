#include "Runtime/File/ResourceImage.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/FileUtilities.h"

ResourceImage::ResourceImage(const core::string& path) : m_Data(nullptr), m_Size(0)
{
    m_Size = uint32_t(GetFileLength(path));
    m_Data = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemResource, m_Size ? m_Size : 1, 16));
    if (ReadFromFile(path, m_Data, 0, m_Size) != m_Size)
        ErrorString("Resource image couldn't be loaded completely");
}

ResourceImage::~ResourceImage()
{
    VX_FREE(kMemResource, m_Data);
}
