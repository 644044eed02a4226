#pragma once
// The few object-runtime services the media kit's callers use: URLs, errors and key-value
// observation. Notifications go through the application kit's default notification centre,
// always posted on the main thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host::media
{
struct NSError
{
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
};
typedef std::shared_ptr<const NSError> NSErrorRef;
NSErrorRef MakeError(int64_t code, std::string description);
constexpr int64_t AVErrorUnknown = -11800;
constexpr int64_t AVErrorFileFormatNotRecognized = -11828;
constexpr int64_t AVErrorContentIsUnavailable = -11863;
constexpr int64_t AVErrorOperationCancelled = -11878;

// Bytes handed over without a copy: the deallocator runs when the last reference goes, on
// whichever thread drops it.
class NSData
{
public:
    typedef std::function<void(void* bytes, size_t length)> Deallocator;
    static std::shared_ptr<const NSData> dataWithBytesNoCopy(void* bytes, size_t length, Deallocator deallocator);
    // A copy of the bytes, which the object owns.
    static std::shared_ptr<const NSData> dataWithBytes(const void* bytes, size_t length);
    ~NSData();
    NSData(const NSData&) = delete;
    NSData& operator=(const NSData&) = delete;
    const void* bytes() const { return m_Bytes; }
    size_t length() const { return m_Length; }

private:
    NSData(void* bytes, size_t length, Deallocator deallocator) : m_Bytes(bytes), m_Length(length), m_Deallocator(std::move(deallocator)) {}
    void* m_Bytes;
    size_t m_Length;
    Deallocator m_Deallocator;
};
typedef std::shared_ptr<const NSData> NSDataRef;

class NSURL
{
public:
    // A file URL of an absolute path ("file://" and the path, percent escapes not added).
    static NSURL FileURLWithPath(const std::string& path);
    // Any "scheme:rest" text; an empty scheme when the text has none.
    static NSURL URLWithString(const std::string& text);
    const std::string& absoluteString() const { return m_String; }
    const std::string& scheme() const { return m_Scheme; }
    bool isFileURL() const { return m_Scheme == "file"; }
    // The path of a file URL, or what follows "scheme://" (percent escapes removed).
    std::string path() const;

private:
    std::string m_String, m_Scheme;
};

enum NSKeyValueObservingOptions : uint32_t
{
    NSKeyValueObservingOptionNew = 1,
    NSKeyValueObservingOptionOld = 2,
    NSKeyValueObservingOptionInitial = 4,
};

// The new value of the observed key: a number, or an object (null for the null placeholder).
struct KeyValueChange
{
    int64_t newValue = 0;
    const void* newObject = nullptr;
    bool hasNew = false;
};

class KeyValueObserver
{
public:
    virtual ~KeyValueObserver() = default;
    virtual void observeValueForKeyPath(const std::string& keyPath, const void* object, const KeyValueChange& change, void* context) = 0;
};

// Observers are called on the thread that changes the value, outside the registry's lock.
class KeyValueObservable
{
public:
    virtual ~KeyValueObservable() = default;
    void addObserver(KeyValueObserver* observer, const std::string& keyPath, uint32_t options, void* context);
    void removeObserver(KeyValueObserver* observer, const std::string& keyPath, void* context);
    size_t GetObserverCount() const;

protected:
    virtual KeyValueChange ValueForKey(const std::string& keyPath) const = 0;
    void DidChangeValueForKey(const std::string& keyPath);

private:
    struct Registration
    {
        KeyValueObserver* observer;
        std::string keyPath;
        uint32_t options;
        void* context;
    };
    mutable std::mutex m_ObserversLock;
    std::vector<Registration> m_Observers;
};
} // namespace host::media
