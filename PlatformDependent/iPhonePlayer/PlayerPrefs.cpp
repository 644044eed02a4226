#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include "Host/App/PlatformFolders.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BoundedFileRead.h"

namespace
{
const char kMagic[4] = {'V', 'X', 'P', 'F'};
const uint32_t kVersion = 1;

// Little-endian, `bytes` wide.
void PutLE(std::string& out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}
void PutU32(std::string& out, uint32_t v) { PutLE(out, v, 4); }
void PutU64(std::string& out, uint64_t v) { PutLE(out, v, 8); }

struct Reader
{
    const std::string& bytes;
    size_t pos = 0;
    bool Take(size_t n, const char** out)
    {
        if (n > bytes.size() - pos)
            return false;
        *out = bytes.data() + pos;
        pos += n;
        return true;
    }
    bool LE(uint64_t& v, int bytes)
    {
        const char* p;
        if (!Take(size_t(bytes), &p))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(uint8_t(p[i])) << (8 * i);
        return true;
    }
    bool U32(uint32_t& v)
    {
        uint64_t wide;
        if (!LE(wide, 4))
            return false;
        v = uint32_t(wide);
        return true;
    }
    bool U64(uint64_t& v) { return LE(v, 8); }
    bool Text(std::string& s)
    {
        uint32_t n;
        const char* p;
        if (!U32(n) || !Take(n, &p))
            return false;
        s.assign(p, n);
        return true;
    }
};

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::unique_ptr<PlayerPrefsStore>& ProcessStore()
{
    static std::unique_ptr<PlayerPrefsStore> store;
    return store;
}
} // namespace

PlayerPrefsStore::PlayerPrefsStore(std::string path) : m_Path(std::move(path)) {}

std::string PlayerPrefsStore::Encode(const std::map<std::string, Value>& values)
{
    std::string out(kMagic, 4);
    PutU32(out, kVersion);
    PutU32(out, uint32_t(values.size()));
    for (const auto& [key, value] : values)
    {
        out.push_back(value.index() == 0 ? 's' : value.index() == 1 ? 'i'
                                                                    : 'f');
        PutU32(out, uint32_t(key.size()));
        out += key;
        if (const std::string* text = std::get_if<std::string>(&value))
        {
            PutU32(out, uint32_t(text->size()));
            out += *text;
        }
        else if (const int64_t* integer = std::get_if<int64_t>(&value))
            PutU64(out, uint64_t(*integer));
        else
        {
            uint64_t bits;
            const double d = std::get<double>(value);
            std::memcpy(&bits, &d, 8);
            PutU64(out, bits);
        }
    }
    return out;
}

bool PlayerPrefsStore::Decode(const std::string& bytes, std::map<std::string, Value>& values)
{
    Reader r{bytes};
    const char* magic;
    uint32_t version, count;
    if (!r.Take(4, &magic) || std::memcmp(magic, kMagic, 4) != 0 || !r.U32(version) || version != kVersion || !r.U32(count))
        return false;
    std::map<std::string, Value> result;
    for (uint32_t i = 0; i < count; ++i)
    {
        const char* type;
        std::string key;
        if (!r.Take(1, &type) || !r.Text(key))
            return false;
        if (*type == 's')
        {
            std::string text;
            if (!r.Text(text))
                return false;
            result[key] = std::move(text);
        }
        else if (*type == 'i' || *type == 'f')
        {
            uint64_t bits;
            if (!r.U64(bits))
                return false;
            if (*type == 'i')
                result[key] = int64_t(bits);
            else
            {
                double d;
                std::memcpy(&d, &bits, 8);
                result[key] = d;
            }
        }
        else
            return false;
    }
    if (r.pos != bytes.size())
        return false;
    values = std::move(result);
    return true;
}

void PlayerPrefsStore::EnsureLoaded()
{
    if (m_Loaded)
        return;
    m_Loaded = true;
    if (m_Path.empty())
        return;
    std::string bytes;
    const BoundedReadResult read = ReadHostFileBounded(m_Path, kMaxPlayerPrefsBytes, bytes, FileKinds::kRegularOnly);
    if (read == BoundedReadResult::kMissing)
        return;
    // What could not be read stays as it is until the first write, which keeps it aside.
    if (read != BoundedReadResult::kRead)
    {
        m_KeepAsideBeforeWrite = true;
        WarningString(("Preferences could not be read (" + DescribeBoundedRead(read, m_Path, kMaxPlayerPrefsBytes) + "); starting empty").c_str());
        return;
    }
    if (!Decode(bytes, m_Values))
    {
        m_Values.clear();
        m_KeepAsideBeforeWrite = true;
        WarningString(("Preferences file " + m_Path + " is damaged; starting empty").c_str());
    }
}

namespace
{
void UnlinkRetiredStore(void* path)
{
    std::unique_ptr<std::string> owned(static_cast<std::string*>(path));
    ::unlink(owned->c_str());
}

// Renaming over the store frees the replaced file's blocks, which can wait on the disk for
// milliseconds (a discard): a second name keeps the old file alive through the rename, and a
// background job lets go of it. Returns that name, empty when the old file goes at the rename.
std::string KeepReplacedStore(const std::string& path)
{
    std::string retired = path + kRetiredPlayerPrefsSuffix;
    if (::link(path.c_str(), retired.c_str()) == 0)
        return retired;
    // Left by a run that ended before its job ran.
    if (errno == EEXIST && ::unlink(retired.c_str()) == 0 && ::link(path.c_str(), retired.c_str()) == 0)
        return retired;
    return std::string();
}

void ReleaseReplacedStore(std::string retired)
{
    if (retired.empty())
        return;
    if (BackgroundJobQueue* background = GetBackgroundJobQueue())
        background->ScheduleJob(&UnlinkRetiredStore, new std::string(std::move(retired)));
    else
        ::unlink(retired.c_str());
}
} // namespace

bool PlayerPrefsStore::Sync()
{
    EnsureLoaded();
    // What is on disk already holds every value: writing it again would change nothing.
    if (m_Path.empty() || (!m_Changed && !m_KeepAsideBeforeWrite))
        return true;
    if (m_KeepAsideBeforeWrite)
    {
        const std::string aside = m_Path + kDamagedPlayerPrefsSuffix;
        if (std::rename(m_Path.c_str(), aside.c_str()) != 0 && errno != ENOENT)
        {
            WarningString(("Preferences file " + m_Path + " could not be kept aside as " + aside + "; not written over").c_str());
            return false;
        }
        WarningString(("Preferences file " + m_Path + " that could not be read is kept as " + aside).c_str());
        m_KeepAsideBeforeWrite = false;
    }
    std::error_code error;
    const std::filesystem::path target(m_Path);
    if (target.has_parent_path())
        std::filesystem::create_directories(target.parent_path(), error);
    const std::string temporary = m_Path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
    {
        WarningString(("Preferences could not be written to " + temporary).c_str());
        return false;
    }
    // The old store stays in place until the new one is complete on disk.
    const bool written = WriteAll(fd, Encode(m_Values)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    const std::string retired = written && closed ? KeepReplacedStore(m_Path) : std::string();
    if (!written || !closed || std::rename(temporary.c_str(), m_Path.c_str()) != 0)
    {
        ::unlink(temporary.c_str());
        if (!retired.empty())
            ::unlink(retired.c_str());
        WarningString(("Preferences could not be written to " + m_Path).c_str());
        return false;
    }
    ReleaseReplacedStore(retired);
    m_Changed = false;
    return true;
}

void PlayerPrefsStore::Set(const std::string& key, Value value)
{
    EnsureLoaded();
    auto it = m_Values.find(key);
    if (it != m_Values.end() && it->second == value)
        return;
    m_Values[key] = std::move(value);
    m_Changed = true;
}

const PlayerPrefsStore::Value* PlayerPrefsStore::Find(const std::string& key)
{
    EnsureLoaded();
    auto it = m_Values.find(key);
    return it == m_Values.end() ? nullptr : &it->second;
}

bool PlayerPrefsStore::Erase(const std::string& key)
{
    EnsureLoaded();
    const bool erased = m_Values.erase(key) != 0;
    m_Changed = m_Changed || erased;
    return erased;
}

void PlayerPrefsStore::Clear()
{
    EnsureLoaded();
    m_Changed = m_Changed || !m_Values.empty();
    m_Values.clear();
}

std::string EscapePlayerPrefsKey(const core::string& key)
{
    std::string escaped(key.c_str(), key.size());
    for (char& c : escaped)
        if (c == '@')
            c = '_';
    return escaped;
}

PlayerPrefsStore& GetPlayerPrefsStore()
{
    std::unique_ptr<PlayerPrefsStore>& store = ProcessStore();
    if (!store)
    {
        const std::string folder = host::app::GetPlatformFolder(host::app::PlatformFolder::kDocuments);
        store = std::make_unique<PlayerPrefsStore>(folder.empty() ? std::string() : folder + "/PlayerPrefs.dat");
    }
    return *store;
}

void SetPlayerPrefsStorePath(const std::string& path)
{
    ProcessStore() = std::make_unique<PlayerPrefsStore>(path);
}

namespace PlayerPrefs
{
bool SetString(const core::string& key, const core::string& value)
{
    GetPlayerPrefsStore().Set(EscapePlayerPrefsKey(key), std::string(value.c_str(), value.size()));
    return true;
}

core::string GetString(const core::string& key, const core::string& defaultValue)
{
    const PlayerPrefsStore::Value* value = GetPlayerPrefsStore().Find(EscapePlayerPrefsKey(key));
    if (const std::string* text = value ? std::get_if<std::string>(value) : nullptr)
        return core::string(text->data(), text->size());
    return defaultValue;
}

int32_t GetInt(const core::string& key, int32_t defaultValue)
{
    const PlayerPrefsStore::Value* value = GetPlayerPrefsStore().Find(EscapePlayerPrefsKey(key));
    if (const int64_t* integer = value ? std::get_if<int64_t>(value) : nullptr)
        return int32_t(*integer);
    return defaultValue;
}

bool HasKey(const core::string& key)
{
    return GetPlayerPrefsStore().Find(EscapePlayerPrefsKey(key)) != nullptr;
}

void Sync()
{
    GetPlayerPrefsStore().Sync();
}
} // namespace PlayerPrefs
