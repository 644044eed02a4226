#include "Host/Metal/MetalDevice.h"
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <regex>
#include <sstream>
#include "Host/Metal/MetalCommands.h"

namespace host::metal
{
PixelFormatBlock GetPixelFormatBlock(uint32_t f)
{
    auto in = [f](uint32_t first, uint32_t last) { return f >= first && f <= last; };
    if (f == 1 || in(10, 14) || f == 253)
        return {1, 1, 1};
    if (in(20, 25) || in(30, 34) || in(40, 43) || f == 250)
        return {2, 1, 1};
    if (in(53, 55) || in(60, 65) || in(70, 75) || in(80, 81) || in(90, 94) || f == 252 || f == 554 || f == 555)
        return {4, 1, 1};
    if (in(103, 105) || in(110, 115) || f == 260 || f == 552 || f == 553)
        return {8, 1, 1};
    if (in(123, 125))
        return {16, 1, 1};
    if (f == 240)
        return {4, 2, 1};
    if (f == 160 || f == 161 || f == 164 || f == 165)
        return {8, 8, 4};
    if (f == 162 || f == 163 || f == 166 || f == 167 || f == 170 || f == 172 || in(180, 183))
        return {8, 4, 4};
    if (f == 174 || f == 176 || f == 178 || f == 179)
        return {16, 4, 4};
    // ASTC: the same block sizes for the sRGB (186..) and the LDR (204..) rows.
    static const uint8_t kAstc[15][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {0, 0}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    if (in(186, 200) || in(204, 218))
    {
        const uint8_t* block = kAstc[f - (f >= 204 ? 204 : 186)];
        if (block[0] != 0)
            return {16, block[0], block[1]};
    }
    return {0, 1, 1};
}

// ---- Buffers and heaps ----

Buffer::Buffer(uint64_t length, uint64_t options, Heap* heap) : m_Bytes(length, 0), m_Options(options), m_Heap(heap)
{
    if (m_Heap)
        m_Heap->Retain();
}

Buffer::~Buffer()
{
    if (m_Heap)
    {
        m_Heap->BufferGone(length());
        m_Heap->Release();
    }
}

uint64_t Heap::usedSize() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Used;
}

Buffer* Heap::newBufferWithLength(uint64_t length, uint64_t options)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (length == 0 || length > m_Size - m_Used)
            return nullptr;
        m_Used += length;
    }
    return new Buffer(length, (options & ~uint64_t(0xF0)) | (uint64_t(m_StorageMode) << 4), this);
}

uint32_t Heap::setPurgeableState(uint32_t state)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const uint32_t previous = m_Purgeable;
    if (state != 1)
        m_Purgeable = state;
    return previous;
}

void Heap::BufferGone(uint64_t length)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Used -= std::min(m_Used, length);
}

// ---- Textures ----

size_t TextureStorage::RowBytes(uint32_t level) const
{
    const PixelFormatBlock block = GetPixelFormatBlock(pixelFormat);
    return size_t((LevelWidth(level) + block.width - 1) / block.width) * block.bytes;
}

size_t TextureStorage::ImageBytes(uint32_t level) const
{
    const PixelFormatBlock block = GetPixelFormatBlock(pixelFormat);
    return RowBytes(level) * ((LevelHeight(level) + block.height - 1) / block.height);
}

uint8_t* TextureStorage::Image(uint32_t level, uint32_t slice, uint32_t sample)
{
    if (level >= levels || sample >= samples)
        return nullptr;
    // A 3D level's slices are its depth planes.
    const uint32_t sliceCount = depth > 1 ? LevelDepth(level) : slices;
    if (slice >= sliceCount)
        return nullptr;
    return bytes.data() + levelOffsets[level] + (size_t(slice) * samples + sample) * ImageBytes(level);
}

namespace
{
uint32_t FacesOf(uint32_t type) { return type == kTextureTypeCube || type == kTextureTypeCubeArray ? 6 : 1; }
} // namespace

Texture::Texture(const TextureDescriptor& d, uint32_t slices)
    : m_Storage(std::make_shared<TextureStorage>()), m_Type(d.textureType), m_PixelFormat(d.pixelFormat), m_StorageMode(d.storageMode),
      m_Usage(d.usage), m_LevelCount(d.mipmapLevelCount), m_SliceCount(slices), m_ArrayLength(d.arrayLength)
{
    TextureStorage& s = *m_Storage;
    s.pixelFormat = d.pixelFormat;
    s.width = d.width;
    s.height = d.height;
    s.depth = d.textureType == kTextureType3D ? d.depth : 1;
    s.levels = d.mipmapLevelCount;
    s.slices = slices;
    s.samples = d.sampleCount;
    size_t total = 0;
    for (uint32_t level = 0; level < s.levels; ++level)
    {
        s.levelOffsets.push_back(total);
        const uint32_t images = s.depth > 1 ? s.LevelDepth(level) : slices;
        total += s.ImageBytes(level) * images * s.samples;
    }
    // Memoryless textures have nothing behind them.
    if (d.storageMode != kStorageModeMemoryless)
        s.bytes.assign(total, 0);
}

Texture::Texture(Texture& parent, uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount, uint32_t firstSlice,
                 uint32_t sliceCount)
    : m_Storage(parent.m_Storage), m_Parent(&parent), m_Type(textureType), m_PixelFormat(pixelFormat), m_StorageMode(parent.m_StorageMode),
      m_FirstLevel(parent.m_FirstLevel + firstLevel), m_LevelCount(levelCount), m_FirstSlice(parent.m_FirstSlice + firstSlice),
      m_SliceCount(sliceCount), m_ArrayLength(std::max(1u, sliceCount / FacesOf(textureType)))
{
}

Texture* Texture::newTextureViewWithPixelFormat(uint32_t pixelFormat, uint32_t textureType, uint32_t firstLevel, uint32_t levelCount,
                                                uint32_t firstSlice, uint32_t sliceCount)
{
    // A view reinterprets the bytes: the block size must match.
    if (GetPixelFormatBlock(pixelFormat).bytes != GetPixelFormatBlock(m_PixelFormat).bytes || GetPixelFormatBlock(pixelFormat).bytes == 0)
        return nullptr;
    if (levelCount == 0 || firstLevel + uint64_t(levelCount) > m_LevelCount || sliceCount == 0 || firstSlice + uint64_t(sliceCount) > m_SliceCount)
        return nullptr;
    return new Texture(*this, pixelFormat, textureType, firstLevel, levelCount, firstSlice, sliceCount);
}

uint8_t* Texture::Image(uint32_t level, uint32_t slice, uint32_t sample)
{
    if (level >= m_LevelCount || (m_Storage->depth <= 1 && slice >= m_SliceCount) || m_Storage->bytes.empty())
        return nullptr;
    return m_Storage->Image(m_FirstLevel + level, m_Storage->depth > 1 ? slice : m_FirstSlice + slice, sample);
}

uint8_t* Texture::CpuRegion(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t level, uint32_t slice, size_t bytesPerRow)
{
    uint8_t* image = Image(level, slice);
    const PixelFormatBlock block = GetPixelFormatBlock(m_PixelFormat);
    if (image == nullptr || block.width != 1 || block.height != 1 || m_StorageMode == kStorageModePrivate || uint64_t(x) + w > LevelWidth(level) ||
        uint64_t(y) + h > LevelHeight(level) || bytesPerRow < size_t(w) * block.bytes)
        return nullptr;
    return image;
}

bool Texture::replaceRegion(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow)
{
    uint8_t* image = CpuRegion(x, y, w, h, level, slice, bytesPerRow);
    if (image == nullptr)
        return false;
    const PixelFormatBlock block = GetPixelFormatBlock(m_PixelFormat);
    for (uint32_t row = 0; row < h; ++row)
        std::memcpy(image + (y + row) * RowBytes(level) + size_t(x) * block.bytes, static_cast<const uint8_t*>(bytes) + row * bytesPerRow,
                    size_t(w) * block.bytes);
    return true;
}

bool Texture::getBytes(void* bytes, size_t bytesPerRow, uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t level, uint32_t slice)
{
    uint8_t* image = CpuRegion(x, y, w, h, level, slice, bytesPerRow);
    if (image == nullptr)
        return false;
    const PixelFormatBlock block = GetPixelFormatBlock(m_PixelFormat);
    for (uint32_t row = 0; row < h; ++row)
        std::memcpy(static_cast<uint8_t*>(bytes) + row * bytesPerRow, image + (y + row) * RowBytes(level) + size_t(x) * block.bytes,
                    size_t(w) * block.bytes);
    return true;
}

// ---- Device ----

Device::Device(DeviceProfile profile) : m_Profile(std::move(profile)), m_Worker(std::make_unique<CommandWorker>()) {}

Device::~Device() = default;

Ref<Device> Device::Create(const DeviceProfile& profile)
{
    ApplyProfileToClasses(profile.missingProperties, profile.missingProtocolMethods);
    return Ref<Device>::Adopt(new Device(profile));
}

Buffer* Device::newBufferWithLength(uint64_t length, uint64_t options)
{
    if (length == 0 || length > m_Profile.maxBufferLength)
        return nullptr;
    return new Buffer(length, options, nullptr);
}

Heap* Device::newHeapWithDescriptor(const HeapDescriptor& descriptor)
{
    if (!m_Profile.heaps || descriptor.size == 0)
        return nullptr;
    return new Heap(descriptor.size, descriptor.storageMode);
}

std::pair<uint64_t, uint64_t> Device::heapBufferSizeAndAlignWithLength(uint64_t length, uint64_t) const
{
    constexpr uint64_t kAlign = 256;
    return {(length + kAlign - 1) / kAlign * kAlign, kAlign};
}

namespace
{
DepthStencilState::Face FaceOf(const StencilDescriptor* stencil)
{
    DepthStencilState::Face face;
    if (stencil == nullptr)
        return face;
    face = {true, stencil->stencilCompareFunction, stencil->stencilFailureOperation, stencil->depthFailureOperation, stencil->depthStencilPassOperation,
            stencil->readMask, stencil->writeMask};
    return face;
}
} // namespace

DepthStencilState::DepthStencilState(const DepthStencilDescriptor& d)
    : m_DepthCompare(d.depthCompareFunction), m_DepthWrite(d.depthWriteEnabled), m_Front(FaceOf(d.frontFaceStencil.Get())), m_Back(FaceOf(d.backFaceStencil.Get()))
{
    setLabel(d.label());
}

SamplerState* Device::newSamplerStateWithDescriptor(const SamplerDescriptor& d)
{
    if (d.minFilter > 1 || d.magFilter > 1 || d.mipFilter > 2 || d.maxAnisotropy < 1 || d.maxAnisotropy > 16 || d.sAddressMode > 5 || d.tAddressMode > 5 ||
        d.rAddressMode > 5)
        return nullptr;
    return new SamplerState(d);
}

DepthStencilState* Device::newDepthStencilStateWithDescriptor(const DepthStencilDescriptor& d)
{
    const auto valid = [](const StencilDescriptor* s) {
        return s == nullptr || (s->stencilCompareFunction <= kCompareFunctionAlways && s->stencilFailureOperation <= kStencilOperationDecrementWrap &&
                                s->depthFailureOperation <= kStencilOperationDecrementWrap && s->depthStencilPassOperation <= kStencilOperationDecrementWrap);
    };
    if (d.depthCompareFunction > kCompareFunctionAlways || !valid(d.frontFaceStencil.Get()) || !valid(d.backFaceStencil.Get()))
        return nullptr;
    return new DepthStencilState(d);
}

Texture* Device::newTextureWithDescriptor(const TextureDescriptor& d)
{
    const PixelFormatBlock block = GetPixelFormatBlock(d.pixelFormat);
    if (block.bytes == 0 || d.width == 0 || d.height == 0 || d.depth == 0 || d.mipmapLevelCount == 0 || d.arrayLength == 0 ||
        !supportsTextureSampleCount(int32_t(d.sampleCount)))
        return nullptr;
    uint32_t largest = std::max({d.width, d.height, d.textureType == kTextureType3D ? d.depth : 1u});
    uint32_t levels = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++levels;
    }
    if (d.mipmapLevelCount > levels || (d.sampleCount > 1 && d.mipmapLevelCount != 1))
        return nullptr;
    const bool arrayed = d.textureType == kTextureType2DArray || d.textureType == kTextureTypeCubeArray;
    return new Texture(d, FacesOf(d.textureType) * (arrayed ? d.arrayLength : 1));
}

CommandQueue* Device::newCommandQueue() { return new CommandQueue(*this); }

void Device::SetClock(std::function<double()> clock)
{
    std::lock_guard<std::mutex> lock(m_ClockMutex);
    m_Clock = std::move(clock);
}

double Device::Now() const
{
    std::lock_guard<std::mutex> lock(m_ClockMutex);
    if (m_Clock)
        return m_Clock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace host::metal

namespace host::metal
{
Function* Library::newFunctionWithName(const std::string& name) const
{
    auto found = m_Functions.find(name);
    return found != m_Functions.end() ? new Function(name, found->second) : nullptr;
}

std::vector<VertexAttribute> Function::vertexAttributes() const
{
    return m_Info.patchType == 0 ? m_Info.attributes : std::vector<VertexAttribute>();
}

std::vector<VertexAttribute> Function::stageInputAttributes() const
{
    return m_Info.patchType != 0 ? m_Info.attributes : std::vector<VertexAttribute>();
}

namespace
{
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The MTLDataType of a scalar, vector or matrix type name; 0 for any other.
uint32_t DataTypeOfName(const std::string& type)
{
    static const std::pair<const char*, uint32_t> kBases[] = {{"float", 3}, {"half", 16}, {"int", 29}, {"uint", 33}, {"short", 37}, {"ushort", 41}, {"char", 45}, {"uchar", 49}};
    if (type == "bool")
        return 53;
    for (const auto& [base, first] : kBases)
    {
        const size_t length = std::strlen(base);
        if (type.compare(0, length, base) != 0)
            continue;
        const std::string rest = type.substr(length);
        if (rest.empty())
            return first;
        if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4')
            return first + uint32_t(rest[0] - '1');
        // floatCxR and halfCxR: the nine matrices after the vector types.
        if (rest.size() == 3 && rest[1] == 'x' && (first == 3 || first == 16) && rest[0] >= '2' && rest[0] <= '4' && rest[2] >= '2' && rest[2] <= '4')
            return first + 4 + uint32_t(rest[0] - '2') * 3 + uint32_t(rest[2] - '2');
        return 0;
    }
    return 0;
}

// Each "struct Name { ... }" with the fields that carry [[attribute(n)]].
std::map<std::string, std::vector<VertexAttribute>> AttributeStructs(const std::string& source)
{
    static const std::regex kStruct(R"(struct\s+(\w+)\s*\{([^}]*)\})");
    static const std::regex kField(R"((\w+)\s+(\w+)\s*\[\[\s*attribute\s*\(\s*(\d+)\s*\)\s*\]\])");
    std::map<std::string, std::vector<VertexAttribute>> structs;
    for (std::sregex_iterator it(source.begin(), source.end(), kStruct), end; it != end; ++it)
    {
        const std::string body = (*it)[2];
        std::vector<VertexAttribute>& fields = structs[(*it)[1]];
        for (std::sregex_iterator f(body.begin(), body.end(), kField); f != end; ++f)
            fields.push_back({(*f)[2], uint32_t(std::stoul((*f)[3])), DataTypeOfName((*f)[1]), false, false});
    }
    return structs;
}

// Conditional sections, as a compile sees them: the lines of groups whose #if, #ifdef, #ifndef
// or #elif fails are dropped, and #define / #undef lines kept track of. Conditions know
// defined(NAME), integers, names defined as integers, !, &&, || and parentheses.
struct ConditionReader
{
    const std::map<std::string, std::string>& macros;
    const std::string& text;
    size_t at = 0;

    void Skip()
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
            ++at;
    }
    bool Take(const char* token)
    {
        Skip();
        const size_t length = std::strlen(token);
        if (text.compare(at, length, token) != 0)
            return false;
        at += length;
        return true;
    }
    std::string Name()
    {
        Skip();
        const size_t from = at;
        while (at < text.size() && IsNameChar(text[at]))
            ++at;
        return text.substr(from, at - from);
    }
    long Primary()
    {
        if (Take("!"))
            return !Primary();
        if (Take("("))
        {
            const long value = Or();
            Take(")");
            return value;
        }
        const std::string name = Name();
        if (name == "defined")
        {
            const bool parenthesised = Take("(");
            const std::string macro = Name();
            if (parenthesised)
                Take(")");
            return macros.count(macro) != 0;
        }
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0])))
            return std::strtol(name.c_str(), nullptr, 0);
        auto found = macros.find(name);
        return found != macros.end() ? std::strtol(found->second.c_str(), nullptr, 0) : 0;
    }
    long And()
    {
        long value = Primary();
        while (Take("&&"))
            value = Primary() && value;
        return value;
    }
    long Or()
    {
        long value = And();
        while (Take("||"))
            value = And() || value;
        return value;
    }
};

// The text without its comments, each one a space, line breaks kept.
std::string WithoutComments(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text.compare(i, 2, "//") == 0)
        {
            i = text.find('\n', i);
            if (i == std::string::npos)
                break;
            out += " \n";
        }
        else if (text.compare(i, 2, "/*") == 0)
        {
            const size_t end = text.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
            out.append(size_t(std::count(text.begin() + std::ptrdiff_t(i), text.begin() + std::ptrdiff_t(stop), '\n')), '\n');
            i = stop - 1;
        }
        else
            out += text[i];
    }
    return out;
}

std::string Preprocess(const std::string& text)
{
    const std::string source = WithoutComments(text);
    std::map<std::string, std::string> macros;
    // Per open group: whether its enclosing groups are live, whether a branch was taken, and
    // whether the current branch is live.
    struct Group
    {
        bool outer, taken, live;
    };
    std::vector<Group> groups;
    auto live = [&] { return groups.empty() || groups.back().live; };
    auto test = [&](const std::string& condition) { return ConditionReader{macros, condition}.Or() != 0; };
    std::string out;
    size_t start = 0;
    while (start < source.size())
    {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        const std::string line = source.substr(start, end - start);
        start = end + 1;
        const size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string::npos || line[hash] != '#')
        {
            if (live())
                out += line + '\n';
            continue;
        }
        std::istringstream words(line.substr(hash + 1));
        std::string directive, name;
        words >> directive;
        const size_t rest = line.find(directive, hash) + directive.size();
        const std::string operand = line.substr(std::min(rest, line.size()));
        if (directive == "if" || directive == "ifdef" || directive == "ifndef")
        {
            const bool outer = live();
            words >> name;
            const bool pass = directive == "if" ? test(operand) : (macros.count(name) != 0) == (directive == "ifdef");
            groups.push_back({outer, outer && pass, outer && pass});
        }
        else if ((directive == "elif" || directive == "else") && !groups.empty())
        {
            Group& g = groups.back();
            const bool pass = g.outer && !g.taken && (directive == "else" || test(operand));
            g.live = pass;
            g.taken = g.taken || pass;
        }
        else if (directive == "endif" && !groups.empty())
            groups.pop_back();
        else if (!live())
            continue;
        else if (directive == "define" && (words >> name))
        {
            std::string value;
            std::getline(words, value);
            const size_t first = value.find_first_not_of(" \t");
            macros[name] = first == std::string::npos ? std::string() : value.substr(first);
        }
        else if (directive == "undef" && (words >> name))
            macros.erase(name);
        else
            out += line + '\n';
    }
    return out;
}

// The byte size and alignment of a scalar, vector or matrix type name; false for any other.
bool LayoutOfType(const std::string& type, uint32_t& size, uint32_t& align)
{
    static const std::pair<const char*, uint32_t> kScalars[] = {{"float", 4}, {"half", 2}, {"int", 4}, {"uint", 4}, {"short", 2}, {"ushort", 2}, {"char", 1}, {"uchar", 1}, {"bool", 1}};
    for (const auto& [base, scalar] : kScalars)
    {
        const size_t length = std::strlen(base);
        if (type.compare(0, length, base) != 0)
            continue;
        const std::string rest = type.substr(length);
        auto vector = [scalar = scalar](char n) { return scalar * (n == '3' ? 4u : uint32_t(n - '0')); };
        if (rest.empty())
            size = align = scalar;
        else if (rest.size() == 1 && rest[0] >= '2' && rest[0] <= '4')
            size = align = vector(rest[0]);
        else if (rest.size() == 3 && rest[1] == 'x' && scalar != 1 && rest[0] >= '2' && rest[0] <= '4' && rest[2] >= '2' && rest[2] <= '4' &&
                 (std::strcmp(base, "float") == 0 || std::strcmp(base, "half") == 0))
        {
            // Columns of the row count's vector.
            align = vector(rest[2]);
            size = uint32_t(rest[0] - '0') * align;
        }
        else
            continue;
        return true;
    }
    return false;
}

struct SourceField
{
    std::string type, name;
    uint32_t arrayLength;
};

// Every "struct Name { ... }" with all its plain fields.
std::map<std::string, std::vector<SourceField>> FieldStructs(const std::string& source)
{
    static const std::regex kStruct(R"(struct\s+(\w+)\s*\{([^}]*)\})");
    static const std::regex kField(R"((\w+)\s+(\w+)\s*(?:\[\s*(\d+)\s*\])?\s*(?:\[\[[^\]]*\]\])?\s*;)");
    std::map<std::string, std::vector<SourceField>> structs;
    for (std::sregex_iterator it(source.begin(), source.end(), kStruct), end; it != end; ++it)
    {
        const std::string body = (*it)[2];
        std::vector<SourceField>& fields = structs[(*it)[1]];
        for (std::sregex_iterator f(body.begin(), body.end(), kField); f != end; ++f)
            fields.push_back({(*f)[1], (*f)[2], (*f)[3].matched ? uint32_t(std::stoul((*f)[3])) : 0u});
    }
    return structs;
}

// The members of a buffer's struct at their offsets; a field of a type without a known layout
// (a nested struct) ends the walk, as nothing after it has a knowable offset.
void LayOutBuffer(const std::vector<SourceField>& fields, FunctionArgument& argument)
{
    uint32_t offset = 0, structAlign = 1;
    for (const SourceField& field : fields)
    {
        uint32_t size = 0, align = 0;
        if (!LayoutOfType(field.type, size, align))
            break;
        offset = (offset + align - 1) / align * align;
        argument.members.push_back({field.name, offset, DataTypeOfName(field.type), field.arrayLength});
        offset += size * std::max(field.arrayLength, 1u);
        structAlign = std::max(structAlign, align);
    }
    argument.bufferDataSize = (offset + structAlign - 1) / structAlign * structAlign;
}

// The text between the "(" at `open` and its matching ")".
std::string ParameterList(const std::string& source, size_t open)
{
    int depth = 0;
    for (size_t i = open; i < source.size(); ++i)
    {
        depth += source[i] == '(' ? 1 : source[i] == ')' ? -1
                                                         : 0;
        if (depth == 0)
            return source.substr(open + 1, i - open - 1);
    }
    return source.substr(open + 1);
}

// The [[buffer(n)]], [[texture(n)]] and [[sampler(n)]] parameters of a parameter list.
std::vector<FunctionArgument> ReadArguments(const std::string& parameters, const std::map<std::string, std::vector<SourceField>>& structs)
{
    static const std::regex kBinding(R"((\w+)\s*\[\[\s*(buffer|texture|sampler)\s*\(\s*(\d+)\s*\)\s*\]\])");
    static const std::regex kPointee(R"((?:constant|device)\s+(\w+)\s*[&*])");
    static const std::regex kTexture(R"((texture2d_ms|texture2d_array|texture2d|texture3d|texturecube_array|texturecube|texture1d|depth2d_ms|depth2d|depthcube)\s*<\s*(\w+))");
    static const std::pair<const char*, uint32_t> kTextureTypes[] = {{"texture1d", 0}, {"texture2d", 2}, {"texture2d_array", 3}, {"texture2d_ms", 4}, {"texturecube", 5}, {"texturecube_array", 6}, {"texture3d", 7}, {"depth2d", 2}, {"depth2d_ms", 4}, {"depthcube", 5}};
    std::vector<FunctionArgument> arguments;
    // Parameters split at the commas outside brackets (template arguments hold commas too).
    std::vector<std::string> split(1);
    int depth = 0;
    for (char c : parameters)
    {
        depth += (c == '(' || c == '<' || c == '[') ? 1 : (c == ')' || c == '>' || c == ']') ? -1
                                                                                             : 0;
        if (c == ',' && depth == 0)
            split.emplace_back();
        else
            split.back() += c;
    }
    for (const std::string& parameter : split)
    {
        std::smatch binding, match;
        if (!std::regex_search(parameter, binding, kBinding))
            continue;
        FunctionArgument& argument = arguments.emplace_back();
        argument.name = binding[1];
        argument.index = uint32_t(std::stoul(binding[3]));
        const std::string kind = binding[2];
        if (kind == "buffer")
        {
            argument.type = FunctionArgument::kBuffer;
            if (std::regex_search(parameter, match, kPointee))
            {
                argument.structName = match[1];
                if (auto found = structs.find(argument.structName); found != structs.end())
                    LayOutBuffer(found->second, argument);
            }
        }
        else if (kind == "texture")
        {
            argument.type = FunctionArgument::kTexture;
            if (std::regex_search(parameter, match, kTexture))
            {
                for (const auto& [name, type] : kTextureTypes)
                    if (match[1] == name)
                        argument.textureType = type;
                argument.textureDataType = DataTypeOfName(match[2]);
            }
        }
        else
            argument.type = FunctionArgument::kSampler;
    }
    return arguments;
}

// A vertex function's inputs from its parameter list: a [[stage_in]] struct's fields, and in a
// patch function the fields of the struct patch_control_point<> names as control-point data.
void ReadVertexInputs(const std::string& parameters, const std::map<std::string, std::vector<VertexAttribute>>& structs, FunctionInfo& info)
{
    static const std::regex kControlPoints(R"(patch_control_point\s*<\s*(\w+)\s*>)");
    static const std::regex kStageIn(R"((\w+)\s*&?\s*\w+\s*\[\[\s*stage_in\s*\]\])");
    std::smatch match;
    std::string controlPointStruct;
    if (std::regex_search(parameters, match, kControlPoints))
    {
        controlPointStruct = match[1];
        if (auto found = structs.find(controlPointStruct); found != structs.end())
            for (VertexAttribute a : found->second)
                a.isPatchControlPointData = info.patchType != 0, info.attributes.push_back(a);
    }
    if (std::regex_search(parameters, match, kStageIn) && match[1] != controlPointStruct)
        if (auto found = structs.find(match[1]); found != structs.end())
            for (VertexAttribute a : found->second)
                a.isPatchData = info.patchType != 0, info.attributes.push_back(a);
}
} // namespace

Library* Device::newLibraryWithSource(const std::string& source, std::string* error) { return newLibraryWithSource(source, CompileOptions(), error); }

Library* Device::newLibraryWithSource(const std::string& text, const CompileOptions& options, std::string* error)
{
    // Each "vertex", "fragment" or "kernel" word followed by a return type and a name and "(".
    static const std::pair<const char*, uint32_t> kQualifiers[] = {{"vertex", 1}, {"fragment", 2}, {"kernel", 3}};
    static const std::regex kPatch(R"(\[\[\s*patch\s*\(\s*(triangle|quad)\s*,\s*(\d+)\s*\)\s*\]\]\s*$)");
    // What is read is what a compile would see of the text.
    const std::string source = Preprocess(text);
    const std::map<std::string, std::vector<VertexAttribute>> structs = AttributeStructs(source);
    const std::map<std::string, std::vector<SourceField>> fields = FieldStructs(source);
    std::map<std::string, FunctionInfo> functions;
    for (const auto& [word, stage] : kQualifiers)
    {
        const size_t length = std::strlen(word);
        for (size_t at = source.find(word); at != std::string::npos; at = source.find(word, at + length))
        {
            if ((at > 0 && IsNameChar(source[at - 1])) || (at + length < source.size() && IsNameChar(source[at + length])))
                continue;
            const size_t open = source.find('(', at);
            if (open == std::string::npos)
                continue;
            size_t end = open;
            while (end > at + length && std::isspace(static_cast<unsigned char>(source[end - 1])))
                --end;
            size_t begin = end;
            while (begin > at + length && IsNameChar(source[begin - 1]))
                --begin;
            if (begin >= end)
                continue;
            FunctionInfo info;
            info.stage = stage;
            if (stage == 1)
            {
                // The patch attribute sits between the previous declaration and the qualifier.
                const size_t previous = source.find_last_of(";}", at);
                const size_t from = previous == std::string::npos ? 0 : previous + 1;
                const std::string before = source.substr(from, at - from);
                std::smatch match;
                if (std::regex_search(before, match, kPatch))
                {
                    info.patchType = match[1] == "triangle" ? 1 : 2;
                    info.patchControlPointCount = int32_t(std::stoi(match[2]));
                }
                ReadVertexInputs(ParameterList(source, open), structs, info);
            }
            info.arguments = ReadArguments(ParameterList(source, open), fields);
            functions[source.substr(begin, end - begin)] = std::move(info);
        }
    }
    if (functions.empty())
    {
        if (error != nullptr)
            *error = "Compilation failed: the source declares no function";
        return nullptr;
    }
    return new Library(std::move(functions), text, options.fastMathEnabled);
}

RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& d)
    : m_Descriptor(d), m_HasVertexLayout(bool(d.vertexDescriptor)), m_Vertex(d.vertexFunction ? d.vertexFunction->name() : std::string()),
      m_Fragment(d.fragmentFunction ? d.fragmentFunction->name() : std::string())
{
    if (d.vertexDescriptor)
        m_VertexLayout = *d.vertexDescriptor;
    setLabel(d.pipelineLabel);
}

RenderPipelineState* Device::newRenderPipelineStateWithDescriptor(const RenderPipelineDescriptor& d, std::string* description, std::string* reason)
{
    std::string failure;
    if (!d.vertexFunction || d.vertexFunction->functionType() != 1)
        failure = "Vertex function is not set or is not a vertex function";
    else if (d.fragmentFunction && d.fragmentFunction->functionType() != 2)
        failure = "Fragment function is not a fragment function";
    else if (d.sampleCount == 0 || !supportsTextureSampleCount(int32_t(d.sampleCount)))
        failure = "Sample count is not supported by the device";
    else
        for (const RenderPipelineColorAttachmentDescriptor& attachment : d.colorAttachments)
            if (attachment.pixelFormat != 0 && GetPixelFormatBlock(attachment.pixelFormat).bytes == 0)
                failure = "Colour attachment pixel format is invalid";
    if (failure.empty())
        return new RenderPipelineState(d);
    if (description != nullptr)
        *description = "Render pipeline state creation failed";
    if (reason != nullptr)
        *reason = failure;
    return nullptr;
}

ComputePipelineState::ComputePipelineState(const ComputePipelineDescriptor& descriptor, uint32_t maxThreads)
    : m_Function(descriptor.computeFunction), m_MaxThreads(maxThreads), m_HasStageInput(bool(descriptor.stageInputDescriptor))
{
    if (descriptor.stageInputDescriptor)
        m_StageInput = *descriptor.stageInputDescriptor;
    setLabel(descriptor.label());
}

namespace
{
bool IsKernel(const Function* function, std::string* description, std::string* reason)
{
    if (function != nullptr && function->functionType() == 3)
        return true;
    if (description != nullptr)
        *description = "Compute pipeline state creation failed";
    if (reason != nullptr)
        *reason = "Function is not set or is not a kernel function";
    return false;
}
} // namespace

ComputePipelineState* Device::newComputePipelineStateWithFunction(Function* function, std::string* description, std::string* reason)
{
    return IsKernel(function, description, reason) ? new ComputePipelineState(*function, m_Profile.maxThreadsPerThreadgroup) : nullptr;
}

ComputePipelineState* Device::newComputePipelineStateWithDescriptor(const ComputePipelineDescriptor& descriptor, uint64_t, std::string* description,
                                                                    std::string* reason)
{
    return IsKernel(descriptor.computeFunction.Get(), description, reason) ? new ComputePipelineState(descriptor, m_Profile.maxThreadsPerThreadgroup)
                                                                           : nullptr;
}
} // namespace host::metal
