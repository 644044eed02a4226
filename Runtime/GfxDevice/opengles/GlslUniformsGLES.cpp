#include "Runtime/GfxDevice/opengles/GlslUniformsGLES.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamBuffer.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/DetectCapabilitiesGLES.h"
#include "Runtime/GfxDevice/opengles/TranslationTablesGLES.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderSourceText.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr GLsizei kMaxNameLength = 1024;
constexpr uint32_t kGpuInstancingShaderCap = 0x800;

void ReflectionError(const core::string& text) { LogMessageAt(text.c_str(), __FILE__, __LINE__, kLogModeError | kLogModeDontExtractStacktrace); }

bool StartsWith(const std::string& text, const char* prefix) { return text.compare(0, std::strlen(prefix), prefix) == 0; }
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool ComputeSupported() { return GetGraphicsCaps().SupportsComputeShaders(); }

// Value shape of a plain GL type: base type and columns; false for other types.
bool ValueShape(GLenum type, int32_t& base, int32_t& columns)
{
    static const struct
    {
        GLenum type;
        int32_t base, columns;
    } kShapes[] = {
        {GL_INT, kGpuValueInt, 1},
        {GL_INT_VEC2, kGpuValueInt, 2},
        {GL_INT_VEC3, kGpuValueInt, 3},
        {GL_INT_VEC4, kGpuValueInt, 4},
        {GL_UNSIGNED_INT, kGpuValueUInt, 1},
        {GL_UNSIGNED_INT_VEC2, kGpuValueUInt, 2},
        {GL_UNSIGNED_INT_VEC3, kGpuValueUInt, 3},
        {GL_UNSIGNED_INT_VEC4, kGpuValueUInt, 4},
        {GL_FLOAT, kGpuValueFloat, 1},
        {GL_FLOAT_VEC2, kGpuValueFloat, 2},
        {GL_FLOAT_VEC3, kGpuValueFloat, 3},
        {GL_FLOAT_VEC4, kGpuValueFloat, 4},
        {GL_BOOL, kGpuValueBool, 1},
        {GL_BOOL_VEC2, kGpuValueBool, 2},
        {GL_BOOL_VEC3, kGpuValueBool, 3},
        {GL_BOOL_VEC4, kGpuValueBool, 4},
    };
    for (const auto& shape : kShapes)
        if (shape.type == type)
        {
            base = shape.base, columns = shape.columns;
            return true;
        }
    return false;
}

// Rows and columns of a GL matrix type; false for other types.
bool MatrixShape(GLenum type, int32_t& rows, int32_t& columns)
{
    static const struct
    {
        GLenum type;
        int32_t rows, columns;
    } kShapes[] = {
        {GL_FLOAT_MAT2, 2, 2},
        {GL_FLOAT_MAT3, 3, 3},
        {GL_FLOAT_MAT4, 4, 4},
        {GL_FLOAT_MAT2x3, 3, 2},
        {GL_FLOAT_MAT2x4, 4, 2},
        {GL_FLOAT_MAT3x2, 2, 3},
        {GL_FLOAT_MAT3x4, 4, 3},
        {GL_FLOAT_MAT4x2, 2, 4},
        {GL_FLOAT_MAT4x3, 3, 4},
    };
    for (const auto& shape : kShapes)
        if (shape.type == type)
        {
            rows = shape.rows, columns = shape.columns;
            return true;
        }
    return false;
}

// GL_FLOAT_MATBxA: B columns, A rows.
GLenum MatrixType(int32_t columns, int32_t rows)
{
    static const GLenum kTypes[3][3] = {
        {GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4},
        {GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4},
        {GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4},
    };
    return kTypes[columns - 2][rows - 2];
}

bool IsImageType(GLenum type, bool& isBuffer)
{
    static const GLenum kImages[] = {GL_IMAGE_2D, GL_IMAGE_3D, GL_IMAGE_CUBE, GL_IMAGE_BUFFER, GL_IMAGE_2D_ARRAY,
                                     GL_INT_IMAGE_2D, GL_INT_IMAGE_3D, GL_INT_IMAGE_CUBE, GL_INT_IMAGE_BUFFER, GL_INT_IMAGE_2D_ARRAY,
                                     GL_UNSIGNED_INT_IMAGE_2D, GL_UNSIGNED_INT_IMAGE_3D, GL_UNSIGNED_INT_IMAGE_CUBE, GL_UNSIGNED_INT_IMAGE_BUFFER,
                                     GL_UNSIGNED_INT_IMAGE_2D_ARRAY};
    isBuffer = type == GL_IMAGE_BUFFER || type == GL_INT_IMAGE_BUFFER || type == GL_UNSIGNED_INT_IMAGE_BUFFER;
    return std::find(std::begin(kImages), std::end(kImages), type) != std::end(kImages);
}

struct AtomicCounterGLES
{
    int32_t nameId;
    std::string name;
    int32_t binding, offset;
};

GLint UniformProperty(GLWrapperGLES& gl, GLuint program, GLuint index, GLenum property)
{
    GLint value = -1;
    gl.glGetActiveUniformsiv(program, 1, &index, property, &value);
    return value;
}

int32_t NameIdOf(const std::string& name) { return ResolveFastPropertyName(name.c_str()).index; }

// Offset of a struct array's base element in its block, its stride and count, and the members
// found so far (their offsets relative to the base).
int32_t FindStruct(const ConstantBuffer& buffer, int32_t nameId)
{
    for (size_t i = 0; i < buffer.structs.size(); ++i)
        if (buffer.structs[i].nameId == nameId)
            return int32_t(i);
    return -1;
}

struct Reflector
{
    GLWrapperGLES& gl;
    GLuint program;
    GpuProgramParamTable& table;
    SortedIntVector* usedNames;
    GlslLocationRemap* remap;
    bool uniformBuffers = GetGraphicsCapsGLES().hasUniformBuffers;
    bool compute = ComputeSupported();
    std::vector<std::pair<GLint, GLuint>> locationToUniform{};
    std::vector<AtomicCounterGLES> counters{};
    int32_t nextUnit = 0;

    void ReflectBlocks()
    {
        GLint count = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &count);
        table.constantBuffers.clear();
        table.constantBuffers.reserve(size_t(std::max(count, 0)));
        for (GLint i = 0; i < count; ++i)
        {
            gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
            char name[kMaxNameLength] = {};
            GLsizei length = 0;
            gl.glGetActiveUniformBlockName(program, GLuint(i), kMaxNameLength, &length, name);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            ConstantBuffer& buffer = table.constantBuffers.emplace_back();
            buffer.nameId = ResolveFastPropertyName(name).index;
            buffer.size = size;
            buffer.binding = i;
            buffer.kind = std::strncmp(name, "VexalInstancing", 15) == 0 ? kConstantBufferInstancing : kConstantBufferOrdinary;
        }
    }

    void ReflectAtomicCounterBuffers()
    {
        GLint count = 0;
        gl.glGetProgramInterfaceiv(program, GL_ATOMIC_COUNTER_BUFFER, GL_ACTIVE_RESOURCES, &count);
        table.atomicCounterBindings.clear();
        for (GLint i = 0; i < count; ++i)
        {
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = -1;
            gl.glGetProgramResourceiv(program, GL_ATOMIC_COUNTER_BUFFER, GLuint(i), 1, &property, 1, nullptr, &binding);
            table.atomicCounterBindings.push_back(binding);
        }
    }

    void ReflectUniforms()
    {
        GLint count = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &count);
        for (GLint i = 0; i < count; ++i)
            ReflectUniform(GLuint(i));
    }

    void ReflectUniform(GLuint index)
    {
        char buffer[kMaxNameLength] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, index, kMaxNameLength, &length, &size, &type, buffer);
        std::string name(buffer, size_t(std::clamp<GLsizei>(length, 0, kMaxNameLength - 1)));
        if (StartsWith(name, "gl_"))
            return;

        GLint location = gl.glGetUniformLocation(program, name.c_str());
        int32_t blockIndex = -1;
        if (location == -1 && uniformBuffers)
        {
            location = UniformProperty(gl, program, index, GL_UNIFORM_OFFSET);
            blockIndex = UniformProperty(gl, program, index, GL_UNIFORM_BLOCK_INDEX);
            if (blockIndex < 0 && compute)
            {
                const GLenum property = GL_ATOMIC_COUNTER_BUFFER_INDEX;
                gl.glGetProgramResourceiv(program, GL_UNIFORM, index, 1, &property, 1, nullptr, &blockIndex);
            }
        }
        if (blockIndex == -1 && location != -1)
            locationToUniform.emplace_back(location, index);

        int32_t structIndex = -1;
        core::string structName(kMemTempAlloc), memberName(kMemTempAlloc), error(kMemTempAlloc);
        int element = 0;
        if (ParseStructParameterName(name.c_str(), structName, memberName, element, error))
        {
            if ((GetGraphicsCaps().shaderCaps & kGpuInstancingShaderCap) == 0)
            {
                LogMessageAt(Format("GLSL: ignoring struct parameter '%s'.", name.c_str()).c_str(), __FILE__, __LINE__,
                             kLogModeWarning | kLogModeDontExtractStacktrace);
                return;
            }
            if (blockIndex == -1 || size_t(blockIndex) >= table.constantBuffers.size())
                return ReflectionError(Format("GLSL: struct parameter '%s' resides outside of a uniform block.", name.c_str()));
            if (!error.empty())
                return ReflectionError(Format("GLSL: %s. Ignoring.", error.c_str()));
            ConstantBuffer& block = table.constantBuffers[size_t(blockIndex)];
            const std::string structText(structName.c_str(), structName.size());
            const int32_t structId = NameIdOf(structText);
            structIndex = FindStruct(block, structId);
            if (element != 0)
            {
                if (structIndex < 0)
                    return ReflectionError(Format("GLSL: unexpected struct parameter '%s'.", name.c_str()));
                StructParameter& found = block.structs[size_t(structIndex)];
                found.arraySize = std::max(found.arraySize, element + 1);
                return;
            }
            const std::string second = structText + "[1]." + std::string(memberName.c_str(), memberName.size());
            const char* secondName = second.c_str();
            GLuint secondIndex = GL_INVALID_INDEX;
            gl.glGetUniformIndices(program, 1, &secondName, &secondIndex);
            if (secondIndex == GL_INVALID_INDEX)
                return ReflectionError(Format("GLSL: Cannot determine the struct size for '%s'.", structText.c_str()));
            const int32_t secondOffset = UniformProperty(gl, program, secondIndex, GL_UNIFORM_OFFSET);
            if (structIndex < 0)
            {
                StructParameter& added = block.structs.emplace_back();
                added.nameId = structId;
                added.index = location;
                added.structSize = secondOffset - location;
                added.arraySize = 1;
                structIndex = int32_t(block.structs.size() - 1);
            }
            StructParameter& entry = block.structs[size_t(structIndex)];
            if (location < entry.index)
            {
                for (StructMember& member : entry.members)
                    member.offset += entry.index - location;
                entry.index = location;
            }
            location -= entry.index;
            name.assign(memberName.c_str(), memberName.size());
        }

        uint8_t matrixFlags = kValueParamMatrix;
        if (StartsWith(name, "hlslcc_mtx"))
        {
            if (type != GL_FLOAT_VEC4)
                return ReflectionError("GLSL: Invalid type in hlslcc vectorized matrix");
            // "hlslcc_mtx" A "x" B, then the name; a shorter name has no dimensions to read.
            const int32_t rows = name.size() >= 13 ? name[10] - '0' : 0;
            const int32_t columns = name.size() >= 13 ? name[12] - '0' : 0;
            if (rows < 2 || rows > 4 || columns < 2 || columns > 4)
                return ReflectionError("GLSL: Invalid matrix dimensions in shader!");
            type = MatrixType(columns, rows);
            size /= columns;
            name.erase(0, 13);
            if (size == 1 && EndsWith(name, "[0]"))
                name.resize(name.size() - 3);
            matrixFlags = kValueParamMatrix | kValueParamVectorisedMatrix;
        }

        bool endsWithFirst = false;
        int32_t arraySize = 0;
        if (IsArrayParameterName(name.c_str(), name.size(), size, &endsWithFirst))
        {
            if (!endsWithFirst)
                return ReflectionError(Format("GLSL: unsupported array parameter '%s'", name.c_str()));
            name.resize(name.size() - 3);
            arraySize = size;
        }
        else if (StartsWith(name, "hlslcc_zcmp"))
            name.erase(0, 11);

        Register(name, type, location, arraySize, blockIndex, structIndex, matrixFlags, index);
    }

    void Register(const std::string& name, GLenum type, GLint location, int32_t arraySize, int32_t blockIndex, int32_t structIndex,
                  uint8_t matrixFlags, GLuint uniformIndex)
    {
        int32_t base = 0, columns = 0, rows = 0;
        if (ValueShape(type, base, columns))
            return AddVectorParam(table, name.c_str(), location, arraySize, base, columns, blockIndex, structIndex, usedNames);
        if (MatrixShape(type, rows, columns))
            return AddMatrixParam(table, name.c_str(), location, arraySize, kGpuValueFloat, rows, columns, blockIndex, structIndex, matrixFlags,
                                  usedNames);
        if (type == GL_UNSIGNED_INT_ATOMIC_COUNTER)
        {
            if (!compute || name.size() < 9 || !EndsWith(name, "_counter"))
                return;
            const std::string plain = name.substr(0, name.size() - 8);
            const int32_t binding = blockIndex >= 0 && size_t(blockIndex) < table.atomicCounterBindings.size()
                                        ? table.atomicCounterBindings[size_t(blockIndex)]
                                        : -1;
            counters.push_back({NameIdOf(plain), plain, binding, location});
            return;
        }
        const int32_t dimension = gl.GetTables().SamplerTypeToDimension(type);
        if (dimension >= 0)
        {
            const int32_t unit = nextUnit++;
            gl.glUniform1i(location, unit);
            if (dimension == kTexDimBuffer)
                AddBufferParam(table, name.c_str(), int32_t(uint32_t(unit) | 0x80000000u), usedNames, -1, -1);
            else
                AddTextureParam(table, name.c_str(), unit, -1, TranslationTablesGLES::IsMultisampleSamplerType(type), dimension, usedNames);
            if (remap != nullptr)
                remap->samplers.push_back(int32_t(uniformIndex));
            return;
        }
        bool bufferImage = false;
        if (IsImageType(type, bufferImage))
        {
            GLint binding = 0;
            gl.glGetUniformiv(program, location, &binding);
            ImageBinding image;
            image.nameId = NameIdOf(name);
            image.unit = bufferImage ? int32_t(uint32_t(binding) | 0x40000000u) : binding;
            table.images.push_back(image);
            if (usedNames != nullptr && !FastPropertyName(image.nameId).IsBuiltin())
                usedNames->Insert(image.nameId);
        }
    }

    void ReflectStorageBlocks()
    {
        GLint count = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &count);
        struct StorageBlock
        {
            std::string name;
            int32_t counterBinding = -1, counterOffset = 0;
            bool present = false;
        };
        std::vector<StorageBlock> byBinding;
        for (GLint i = 0; i < count; ++i)
        {
            char buffer[kMaxNameLength] = {};
            GLsizei length = 0;
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kMaxNameLength, &length, buffer);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            if (binding < 0 || binding >= 4096)
                continue;
            StorageBlock block;
            block.name.assign(buffer, size_t(std::clamp<GLsizei>(length, 0, kMaxNameLength - 1)));
            block.present = true;
            const int32_t id = NameIdOf(block.name);
            for (auto it = counters.begin(); it != counters.end(); ++it)
                if (it->nameId == id)
                {
                    block.counterBinding = it->binding;
                    block.counterOffset = it->offset;
                    counters.erase(it);
                    break;
                }
            if (size_t(binding) >= byBinding.size())
                byBinding.resize(size_t(binding) + 1);
            byBinding[size_t(binding)] = block;
        }
        for (size_t binding = 0; binding < byBinding.size(); ++binding)
            if (byBinding[binding].present)
                AddBufferParam(table, byBinding[binding].name.c_str(), int32_t(binding), usedNames, byBinding[binding].counterBinding,
                               byBinding[binding].counterOffset);
        for (const AtomicCounterGLES& counter : counters)
            AddBufferParam(table, counter.name.c_str(), -1, usedNames, counter.binding, counter.offset);
    }

    int32_t UniformAt(GLint location) const
    {
        for (const auto& [at, uniform] : locationToUniform)
            if (at == location)
                return int32_t(uniform);
        return -1;
    }

    void FillRemap()
    {
        remap->values.clear();
        for (const ValueParameter& value : table.values)
            remap->values.push_back(UniformAt(value.index));
        for (int32_t slot = 0; slot < kBuiltinMatrixParamSlotCount; ++slot)
            remap->builtinMatrices[slot] = table.builtinMatrices[slot].index >= 0 ? UniformAt(table.builtinMatrices[slot].index) : -1;
    }
};

// Slots of one loose parameter in the cache.
uint32_t SlotCount(const ValueParameter& p) { return uint32_t(p.rowCount) * p.columnCount * uint32_t(std::max(1, p.arraySize)); }

uint32_t ElementBytes(const ValueParameter& p) { return p.IsMatrix() ? 64 : p.columnCount == 1 ? 4
                                                                                               : 16; }

// Truncated as the integer uniform reads it; out-of-range values saturate.
int32_t ToInt(float value)
{
    if (!(value == value))
        return 0;
    return int32_t(std::clamp(value, -2147483648.0f, 2147483520.0f));
}
// Negative values wrap as the signed conversion gives them.
uint32_t ToUInt(float value)
{
    if (!(value >= 0.0f))
        return uint32_t(ToInt(value));
    return uint32_t(std::min(value, 4294967040.0f));
}
float IntegerBits(float value, int32_t type)
{
    float out;
    if (type == kGpuValueUInt)
    {
        const uint32_t bits = ToUInt(value);
        std::memcpy(&out, &bits, 4);
    }
    else
    {
        const int32_t bits = ToInt(value);
        std::memcpy(&out, &bits, 4);
    }
    return out;
}

bool IsInteger(const ValueParameter& p) { return p.type == kGpuValueInt || p.type == kGpuValueBool || p.type == kGpuValueUInt; }

// Bit for bit, as a byte comparison would find; inline for the few words a uniform holds.
bool SameBits(const float* a, const float* b, uint32_t count)
{
    uint32_t differ = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        uint32_t x, y;
        std::memcpy(&x, a + i, 4);
        std::memcpy(&y, b + i, 4);
        differ |= x ^ y;
    }
    return differ == 0;
}

// Stores `count` 32-bit values; small writes equal to the cache change nothing.
void StoreValues(UniformValueCacheGLES& cache, uint32_t entry, const float* source, uint32_t count, uint32_t stamp, bool compare)
{
    UniformCacheEntryGLES& e = cache.entries[entry];
    float* slots = cache.values.data() + e.offset;
    if (compare && count <= 16 && SameBits(slots, source, count))
        return;
    e.stamp = stamp;
    std::memcpy(slots, source, size_t(count) * 4);
}

// A scratch area for converted values, from the stack when small.
struct Scratch
{
    float local[500];
    std::vector<float> heap;
    float* Get(size_t count)
    {
        if (count <= sizeof(local) / sizeof(float))
            return local;
        heap.resize(count);
        return heap.data();
    }
};

void WriteLoose(UniformValueCacheGLES& cache, uint32_t entry, const ValueParameter& p, const float* data, uint32_t count, uint32_t stamp)
{
    const uint32_t capacity = SlotCount(p);
    if (p.IsMatrix())
    {
        if (p.rowCount == 4 && p.columnCount == 4)
            return StoreValues(cache, entry, data, std::min(count * 16, capacity), stamp, count == 1);
        if (p.rowCount == 3 && p.columnCount == 3)
        {
            const uint32_t n = std::min(count, capacity / 9);
            Scratch scratch;
            float* packed = scratch.Get(size_t(n) * 9);
            for (uint32_t m = 0; m < n; ++m)
                for (int c = 0; c < 3; ++c)
                    for (int r = 0; r < 3; ++r)
                        packed[m * 9 + c * 3 + r] = data[m * 16 + c * 4 + r];
            return StoreValues(cache, entry, packed, n * 9, stamp, count == 1);
        }
        return;
    }
    if (p.columnCount == 1 || (p.columnCount == 4 && !IsInteger(p)))
    {
        const uint32_t total = std::min(count * p.columnCount, capacity);
        if (!IsInteger(p))
            return StoreValues(cache, entry, data, total, stamp, true);
        Scratch scratch;
        float* converted = scratch.Get(total);
        for (uint32_t i = 0; i < total; ++i)
            converted[i] = IntegerBits(data[i], p.type);
        return StoreValues(cache, entry, converted, total, stamp, true);
    }
    // Elements arrive in four-float slots; packed to the column count.
    const uint32_t n = std::min(count, capacity / p.columnCount);
    Scratch scratch;
    float* packed = scratch.Get(size_t(n) * p.columnCount);
    for (uint32_t e = 0; e < n; ++e)
        for (uint32_t c = 0; c < p.columnCount; ++c)
        {
            const float v = data[e * 4 + c];
            packed[e * p.columnCount + c] = IsInteger(p) ? IntegerBits(v, p.type) : v;
        }
    StoreValues(cache, entry, packed, n * p.columnCount, stamp, true);
}

void WriteBlock(ConstantBufferList& buffers, uint32_t bufferIndex, const ValueParameter& p, const float* data, uint32_t count)
{
    const uint32_t offset = uint32_t(p.index);
    Scratch scratch;
    if (p.IsMatrix())
    {
        if (p.rowCount == 4 && p.columnCount == 4)
            buffers.Write(bufferIndex, offset, data, count * 64);
        else if (p.rowCount == 3 && p.columnCount == 3)
            // A block's 3x3 keeps each column in a 16-byte slot, as the first three columns of the 4x4 lie.
            for (uint32_t m = 0; m < count; ++m)
                buffers.Write(bufferIndex, offset + m * 48, data + m * 16, 48);
        return;
    }
    const bool integer = IsInteger(p);
    if (count == 1)
    {
        float* one = scratch.Get(4);
        for (uint32_t c = 0; c < p.columnCount; ++c)
            one[c] = integer ? IntegerBits(data[c], p.type) : data[c];
        buffers.Write(bufferIndex, offset, one, uint32_t(p.columnCount) * 4);
        return;
    }
    // Each element of an array in its own 16-byte slot.
    const uint32_t sourceStride = p.columnCount == 1 ? 1 : 4;
    float* slots = scratch.Get(size_t(count) * 4);
    std::memset(slots, 0, size_t(count) * 16);
    for (uint32_t e = 0; e < count; ++e)
        for (uint32_t c = 0; c < p.columnCount; ++c)
        {
            const float v = data[e * sourceStride + c];
            slots[e * 4 + c] = integer ? IntegerBits(v, p.type) : v;
        }
    buffers.Write(bufferIndex, offset, slots, count * 16);
}

// Walks one value section: for each record, the parameter at its position and its elements.
template <typename F>
const uint8_t* WalkValues(const uint8_t* at, const dynamic_array<ValueParameter>& values, F write)
{
    for (;;)
    {
        uint32_t header;
        std::memcpy(&header, at, 4);
        at += 4;
        const uint32_t position = header & 0xFFFF;
        if (position == 0xFFFF)
            return at;
        const uint32_t count = header >> 16;
        if (position >= values.size())
            return nullptr; // a record for no parameter: the rest cannot be read
        const ValueParameter& p = values[position];
        const uint32_t declared = uint32_t(std::max(1, p.arraySize));
        const uint32_t bytes = ElementBytes(p) * count;
        if ((reinterpret_cast<uintptr_t>(at) & (alignof(float) - 1)) == 0)
            write(position, p, reinterpret_cast<const float*>(at), std::min(count, declared));
        else
        {
            // Copied out so the values are read as floats wherever the record lies.
            Scratch scratch;
            float* elements = scratch.Get(bytes / 4);
            std::memcpy(elements, at, bytes);
            write(position, p, elements, std::min(count, declared));
        }
        at += bytes;
    }
}
} // namespace

void ReflectProgram(GLWrapperGLES& gl, GLuint program, GpuProgramParamTable& table, SortedIntVector* usedNames, GlslLocationRemap* remap)
{
    Reflector reflector{gl, program, table, usedNames, remap};
    if (reflector.uniformBuffers)
        reflector.ReflectBlocks();
    if (reflector.compute)
        reflector.ReflectAtomicCounterBuffers();
    reflector.ReflectUniforms();
    if (reflector.compute)
        reflector.ReflectStorageBlocks();
    FinalizeParameterTable(table);
    if (remap != nullptr)
        reflector.FillRemap();
}

void BuildUniformCache(UniformValueCacheGLES& cache, const GpuProgramParamTable& table, dynamic_array<int32_t>& locations)
{
    cache.entries.clear();
    locations.clear();
    uint32_t total = 0;
    for (const ValueParameter& p : table.values)
    {
        UniformCacheEntryGLES entry;
        entry.nameId = p.nameId;
        entry.offset = total;
        cache.entries.push_back(entry);
        locations.push_back(p.index);
        total += SlotCount(p);
    }
    float unset;
    std::memcpy(&unset, &UniformValueCacheGLES::kUnsetBits, 4);
    cache.values.resize_initialized(total, unset);
    cache.reported.resize_initialized(table.values.size(), 0);
}

void ApplyParameterValues(UniformValueCacheGLES& cache, uint32_t stamp, const GpuProgramParamTable& table, const uint8_t* values,
                          bool bindBuffers, const UniformApplyTargetsGLES& targets)
{
    if (values == nullptr)
        return;
    const uint8_t* at = WalkValues(values, table.values, [&](uint32_t position, const ValueParameter& p, const float* data, uint32_t count) {
        if (position < cache.entries.size())
            WriteLoose(cache, position, p, data, count, stamp);
    });
    for (const ConstantBuffer& buffer : table.constantBuffers)
    {
        if (at == nullptr)
            return;
        const uint32_t index = targets.constantBuffers.FindIndex(ConstantBufferList::MakeKey(uint32_t(buffer.nameId), uint32_t(buffer.size)));
        if (bindBuffers && index != ConstantBufferList::kNotFound)
            targets.constantBuffers.SetBinding(int32_t(index), buffer.binding);
        at = WalkValues(at, buffer.values, [&](uint32_t, const ValueParameter& p, const float* data, uint32_t count) {
            if (index != ConstantBufferList::kNotFound)
                WriteBlock(targets.constantBuffers, index, p, data, count);
        });
    }
    if (at == nullptr)
        return;
    at = ApplyTextureBindings(at, targets.device, 1);
    for (;;)
    {
        uint32_t position, handle;
        std::memcpy(&position, at, 4);
        at += 4;
        if (position == kParamBufferSectionEnd)
            break;
        std::memcpy(&handle, at, 4);
        at += 4;
        if (handle != 0 && position < table.buffers.size() && targets.bindBuffer != nullptr)
            targets.bindBuffer(targets.device, table.buffers[position].index, table.buffers[position].counterBinding, handle);
    }
    ApplySamplers(at, targets.device, 1);
}

void FlushUniformCache(GLWrapperGLES& gl, UniformValueCacheGLES& cache, uint32_t sinceStamp, const GpuProgramParamTable& table,
                       const dynamic_array<int32_t>& locations)
{
    const size_t count = std::min({cache.entries.size(), table.values.size(), locations.size()});
    for (size_t i = 0; i < count; ++i)
    {
        const UniformCacheEntryGLES& entry = cache.entries[i];
        if (entry.stamp < sinceStamp)
            continue;
        const ValueParameter& p = table.values[i];
        const GLint location = locations[i];
        const GLsizei n = std::max(1, p.arraySize);
        const float* data = cache.values.data() + entry.offset;
        const bool vectorised = (p.flags & kValueParamVectorisedMatrix) != 0;
        if (p.IsMatrix() && p.rowCount == 4 && p.columnCount == 4)
        {
            if (vectorised)
                gl.glUniform4fv(location, 4 * n, data);
            else
                gl.glUniformMatrix4fv(location, n, GL_FALSE, data);
        }
        else if (p.IsMatrix() && p.rowCount == 3 && p.columnCount == 3)
        {
            if (!vectorised)
                gl.glUniformMatrix3fv(location, n, GL_FALSE, data);
            else
            {
                // Declared as three four-component columns per matrix.
                Scratch scratch;
                float* columns = scratch.Get(size_t(n) * 12);
                for (GLsizei m = 0; m < n; ++m)
                    for (int c = 0; c < 3; ++c)
                    {
                        std::memcpy(columns + m * 12 + c * 4, data + m * 9 + c * 3, 12);
                        columns[m * 12 + c * 4 + 3] = 0.0f;
                    }
                gl.glUniform4fv(location, 3 * n, columns);
            }
        }
        else if (!p.IsMatrix() && p.rowCount == 1 && p.columnCount >= 1 && p.columnCount <= 4)
        {
            const auto* ints = reinterpret_cast<const GLint*>(data);
            const auto* uints = reinterpret_cast<const GLuint*>(data);
            switch (p.columnCount | (p.type == kGpuValueFloat ? 0 : p.type == kGpuValueUInt ? 0x10
                                                                                            : 0x20))
            {
                case 0x01: gl.glUniform1fv(location, n, data); break;
                case 0x02: gl.glUniform2fv(location, n, data); break;
                case 0x03: gl.glUniform3fv(location, n, data); break;
                case 0x04: gl.glUniform4fv(location, n, data); break;
                case 0x11: gl.glUniform1uiv(location, n, uints); break;
                case 0x12: gl.glUniform2uiv(location, n, uints); break;
                case 0x13: gl.glUniform3uiv(location, n, uints); break;
                case 0x14: gl.glUniform4uiv(location, n, uints); break;
                case 0x21: gl.glUniform1iv(location, n, ints); break;
                case 0x22: gl.glUniform2iv(location, n, ints); break;
                case 0x23: gl.glUniform3iv(location, n, ints); break;
                case 0x24: gl.glUniform4iv(location, n, ints); break;
            }
        }
        else if (i < cache.reported.size() && cache.reported[i] == 0)
        {
            // Better said once than drawn with zeros unnoticed.
            cache.reported[i] = 1;
            ReflectionError(Format("GLSL: uniform '%s' is a %dx%d matrix, which is not uploaded.", FastPropertyName(p.nameId).GetName(), p.rowCount,
                                   p.columnCount));
        }
    }
}

void CopyVariantLocations(GLWrapperGLES& gl, GLuint newProgram, GLuint baseProgram, const GlslLocationRemap& remap,
                          dynamic_array<int32_t>& outLocations, int32_t outBuiltinLocations[kBuiltinMatrixParamSlotCount])
{
    if (GetGraphicsCapsGLES().hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(newProgram, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        for (GLint i = 0; i < blocks; ++i)
            gl.glUniformBlockBinding(newProgram, GLuint(i), GLuint(i));
    }
    auto locationOf = [&](int32_t uniform) -> GLint {
        if (uniform < 0)
            return -1;
        char name[kMaxNameLength] = {};
        GLsizei length = 0;
        GLint size = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(baseProgram, GLuint(uniform), kMaxNameLength, &length, &size, &type, name);
        return gl.glGetUniformLocation(newProgram, name);
    };
    outLocations.resize_uninitialized(remap.values.size());
    for (size_t i = 0; i < remap.values.size(); ++i)
        outLocations[i] = locationOf(remap.values[i]);
    for (int32_t slot = 0; slot < kBuiltinMatrixParamSlotCount; ++slot)
        if (remap.builtinMatrices[slot] != -1)
            outBuiltinLocations[slot] = locationOf(remap.builtinMatrices[slot]);
    for (size_t unit = 0; unit < remap.samplers.size(); ++unit)
        gl.glUniform1i(locationOf(remap.samplers[unit]), GLint(unit));
}
