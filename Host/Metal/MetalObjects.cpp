#include "Host/Metal/MetalObjects.h"
#include <memory>
#include <mutex>
#include <vector>

namespace host::metal
{
namespace
{
// The thread's pools share one stack; a pool releases what was added after its mark.
struct PoolStack
{
    std::vector<Object*> pending;
    ~PoolStack()
    {
        for (Object* object : pending)
            object->Release();
    }
};
thread_local PoolStack t_Pools;

struct ClassTable
{
    std::mutex mutex;
    std::map<std::string, std::unique_ptr<ClassInfo>> classes;
    std::set<std::string> missingProtocolMethods;
};

ClassTable& Classes()
{
    static ClassTable table;
    return table;
}

struct ClassShape
{
    const char* name;
    std::set<std::string> properties;
};

// The descriptor classes the framework ships, with the properties the back end sets; each
// property has its setter.
const std::vector<ClassShape>& Shapes()
{
    static const std::vector<ClassShape> shapes = {
        {"MTLDepthStencilDescriptor", {"depthCompareFunction", "depthWriteEnabled", "frontFaceStencil", "backFaceStencil", "label"}},
        {"MTLStencilDescriptor", {"stencilCompareFunction", "stencilFailureOperation", "depthFailureOperation", "depthStencilPassOperation", "readMask", "writeMask"}},
        {"MTLRenderPipelineDescriptor", {"label", "vertexFunction", "fragmentFunction", "vertexDescriptor", "sampleCount", "alphaToCoverageEnabled", "colorAttachments", "depthAttachmentPixelFormat", "stencilAttachmentPixelFormat", "inputPrimitiveTopology", "tessellationPartitionMode", "maxTessellationFactor"}},
        {"MTLComputePipelineDescriptor", {"label", "computeFunction", "threadGroupSizeIsMultipleOfThreadExecutionWidth", "stageInputDescriptor"}},
        {"MTLRenderPipelineColorAttachmentDescriptor", {"pixelFormat", "blendingEnabled", "sourceRGBBlendFactor", "destinationRGBBlendFactor", "rgbBlendOperation", "sourceAlphaBlendFactor", "destinationAlphaBlendFactor", "alphaBlendOperation", "writeMask"}},
        {"MTLRenderPassDescriptor", {"colorAttachments", "depthAttachment", "stencilAttachment", "visibilityResultBuffer", "renderTargetArrayLength"}},
        {"MTLRenderPassAttachmentDescriptor", {"texture", "level", "slice", "depthPlane", "resolveTexture", "resolveLevel", "resolveSlice", "resolveDepthPlane", "loadAction", "storeAction"}},
        {"MTLRenderPassColorAttachmentDescriptor", {"texture", "level", "slice", "depthPlane", "resolveTexture", "loadAction", "storeAction", "clearColor"}},
        {"MTLRenderPassDepthAttachmentDescriptor", {"texture", "level", "slice", "resolveTexture", "loadAction", "storeAction", "clearDepth", "depthResolveFilter"}},
        {"MTLRenderPassStencilAttachmentDescriptor", {"texture", "level", "slice", "loadAction", "storeAction", "clearStencil"}},
        {"MTLSamplerDescriptor", {"minFilter", "magFilter", "mipFilter", "maxAnisotropy", "sAddressMode", "tAddressMode", "rAddressMode", "lodMinClamp", "lodMaxClamp", "compareFunction", "label"}},
        {"MTLVertexDescriptor", {"layouts", "attributes"}},
        {"MTLVertexAttributeDescriptor", {"format", "offset", "bufferIndex"}},
        {"MTLVertexBufferLayoutDescriptor", {"stride", "stepFunction", "stepRate"}},
        {"MTLTextureDescriptor", {"textureType", "pixelFormat", "width", "height", "depth", "mipmapLevelCount", "sampleCount", "arrayLength", "storageMode", "usage", "resourceOptions", "cpuCacheMode"}},
        {"MTLCompileOptions", {"preprocessorMacros", "fastMathEnabled", "languageVersion"}},
        {"MTLStageInputOutputDescriptor", {"layouts", "attributes", "indexType", "indexBufferIndex"}},
        {"MTLHeapDescriptor", {"size", "storageMode", "cpuCacheMode"}},
        {"MTLBufferLayoutDescriptor", {"stride", "stepFunction", "stepRate"}},
        {"MTLAttributeDescriptor", {"format", "offset", "bufferIndex"}},
    };
    return shapes;
}

std::string SetterOf(const std::string& property)
{
    std::string setter = "set" + property + ":";
    setter[3] = char(std::toupper(static_cast<unsigned char>(setter[3])));
    return setter;
}

void FillClasses(ClassTable& table)
{
    table.classes.clear();
    for (const ClassShape& shape : Shapes())
    {
        std::set<std::string> selectors{"alloc", "new", "init", "copy"};
        for (const std::string& property : shape.properties)
        {
            selectors.insert(property);
            selectors.insert(SetterOf(property));
        }
        table.classes[shape.name] = std::make_unique<ClassInfo>(shape.name, shape.properties, selectors);
    }
}
} // namespace

Object* Autorelease(Object* object)
{
    if (object != nullptr)
        t_Pools.pending.push_back(object);
    return object;
}

AutoreleasePool::AutoreleasePool() : m_Mark(t_Pools.pending.size()) {}

AutoreleasePool::~AutoreleasePool()
{
    // Releasing may autorelease more (a destructor's own objects), which this pool takes too.
    while (t_Pools.pending.size() > m_Mark)
    {
        Object* object = t_Pools.pending.back();
        t_Pools.pending.pop_back();
        object->Release();
    }
}

size_t AutoreleasePool::PendingOnThisThread() { return t_Pools.pending.size(); }

bool ClassInfo::RespondsToSelector(const std::string& selector) const { return m_Selectors.count(selector) != 0 || m_Added.count(selector) != 0; }

bool ClassInfo::AddMethod(const std::string& selector, const std::string& typeEncoding)
{
    if (RespondsToSelector(selector))
        return false;
    m_Added[selector] = typeEncoding;
    return true;
}

void ClassInfo::RemoveProperty(const std::string& property)
{
    m_Properties.erase(property);
    m_Selectors.erase(property);
    m_Selectors.erase(SetterOf(property));
}

ClassInfo* ClassNamed(const char* name)
{
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (table.classes.empty())
        FillClasses(table);
    auto found = table.classes.find(name != nullptr ? name : "");
    return found != table.classes.end() ? found->second.get() : nullptr;
}

void ResetClasses()
{
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    FillClasses(table);
    table.missingProtocolMethods.clear();
}

void ApplyProfileToClasses(const std::set<std::string>& missingProperties, const std::set<std::string>& missingProtocolMethods)
{
    ResetClasses();
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    table.missingProtocolMethods = missingProtocolMethods;
    for (const std::string& entry : missingProperties)
    {
        const size_t dot = entry.find('.');
        if (dot == std::string::npos)
            continue;
        auto found = table.classes.find(entry.substr(0, dot));
        if (found != table.classes.end())
            found->second->RemoveProperty(entry.substr(dot + 1));
    }
}

bool ProtocolDeclaresMethod(const char* protocol, const char* selector)
{
    if (protocol == nullptr || selector == nullptr)
        return false;
    ClassTable& table = Classes();
    std::lock_guard<std::mutex> lock(table.mutex);
    return table.missingProtocolMethods.count(std::string(protocol) + "." + selector) == 0;
}
} // namespace host::metal
