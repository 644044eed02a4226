#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include <algorithm>
#include <cstring>
#include <iterator>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
const char* const kInstanceMatrixNames[] = {
#define BUILTIN_INSTANCE_MATRIX(name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const char* const kVectorNames[] = {
#define BUILTIN_VECTOR(name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const char* const kMatrixNames[] = {
#define BUILTIN_MATRIX(name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const char* const kTextureNames[] = {
#define BUILTIN_TEXTURE(name) name,
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};

struct NamedIndex
{
    const char* name;
    int32_t index;
    uint16_t count; // element count of an array name, 0 for every other entry
};

const NamedIndex kInstanceMatrixExtras[] = {
#define BUILTIN_INSTANCE_MATRIX_ALIAS(name, index) {name, index, 0},
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const NamedIndex kVectorExtras[] = {
#define BUILTIN_VECTOR_ALIAS(name, index) {name, index, 0},
#define BUILTIN_VECTOR_ARRAY(name, first, count) {name, first, count},
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};
const NamedIndex kMatrixExtras[] = {
#define BUILTIN_MATRIX_ALIAS(name, index) {name, index, 0},
#define BUILTIN_MATRIX_ARRAY(name, first, count) {name, first, count},
#include "Runtime/Shaders/Base/BuiltinShaderNames.def"
};

struct NameEntry
{
    const char* name;
    int32_t index;
};

// One list sorted by strcmp, with per-index element counts where the list has arrays.
struct NameList
{
    dynamic_array<NameEntry> entries{kMemShader};
    dynamic_array<uint16_t> counts{kMemShader};

    template <size_t N>
    void AddCanonical(const char* const (&names)[N], bool withCounts)
    {
        entries.reserve(entries.size() + N);
        for (size_t i = 0; i < N; ++i)
            entries.push_back(NameEntry{names[i], int32_t(i)});
        if (withCounts)
            counts.resize_filled(N, 1);
    }
    void AddExtras(const NamedIndex* first, const NamedIndex* last)
    {
        for (; first != last; ++first)
        {
            entries.push_back(NameEntry{first->name, first->index});
            if (first->count != 0)
                counts[size_t(first->index)] = first->count;
        }
    }
    void Sort()
    {
        std::sort(entries.begin(), entries.end(), [](const NameEntry& a, const NameEntry& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int* index) const
    {
        const NameEntry* it = std::lower_bound(entries.begin(), entries.end(), name, [](const NameEntry& e, const char* key) { return std::strcmp(e.name, key) < 0; });
        if (it == entries.end() || std::strcmp(it->name, name) != 0)
            return false;
        if (index != nullptr)
            *index = it->index;
        return true;
    }
    uint16_t Count(int index) const { return unsigned(index) < counts.size() ? counts[size_t(index)] : 1; }
};

struct BuiltinParamNames
{
    NameList instanceMatrices, vectors, matrices, textures;
};

BuiltinParamNames* gNames = nullptr;

template <size_t N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return unsigned(index) < N ? names[index] : "<noninit>";
}
} // namespace

static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kBuiltinVectorParamCount);

void CreateBuiltinParamNames()
{
    if (gNames != nullptr)
        return;
    BuiltinParamNames* names = VX_NEW(BuiltinParamNames, kMemShader);
    names->instanceMatrices.AddCanonical(kInstanceMatrixNames, false);
    names->instanceMatrices.AddExtras(std::begin(kInstanceMatrixExtras), std::end(kInstanceMatrixExtras));
    names->vectors.AddCanonical(kVectorNames, true);
    names->vectors.AddExtras(std::begin(kVectorExtras), std::end(kVectorExtras));
    names->matrices.AddCanonical(kMatrixNames, true);
    names->matrices.AddExtras(std::begin(kMatrixExtras), std::end(kMatrixExtras));
    names->textures.AddCanonical(kTextureNames, false);
    for (NameList* list : {&names->instanceMatrices, &names->vectors, &names->matrices, &names->textures})
        list->Sort();
    gNames = names;
}

void DestroyBuiltinParamNames()
{
    VX_DELETE(gNames, kMemShader);
    gNames = nullptr;
}

bool FindBuiltinInstanceMatrixParam(const char* name, int* index) { return gNames != nullptr && gNames->instanceMatrices.Find(name, index); }
bool FindBuiltinVectorParam(const char* name, int* index) { return gNames != nullptr && gNames->vectors.Find(name, index); }
bool FindBuiltinMatrixParam(const char* name, int* index) { return gNames != nullptr && gNames->matrices.Find(name, index); }
bool FindBuiltinTextureParam(const char* name, int* index) { return gNames != nullptr && gNames->textures.Find(name, index); }

uint16_t GetBuiltinVectorParamCount(int index) { return gNames != nullptr ? gNames->vectors.Count(index) : 1; }
uint16_t GetBuiltinMatrixParamCount(int index) { return gNames != nullptr ? gNames->matrices.Count(index) : 1; }

const char* GetBuiltinInstanceMatrixParamName(int index) { return NameAt(kInstanceMatrixNames, index); }
const char* GetBuiltinVectorParamName(int index) { return NameAt(kVectorNames, index); }
const char* GetBuiltinMatrixParamName(int index) { return NameAt(kMatrixNames, index); }
const char* GetBuiltinTextureParamName(int index) { return NameAt(kTextureNames, index); }
