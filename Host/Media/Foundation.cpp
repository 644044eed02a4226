#include "Host/Media/Foundation.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace host::media
{
NSErrorRef MakeError(int64_t code, std::string description)
{
    auto error = std::make_shared<NSError>();
    error->domain = "MediaKitErrorDomain";
    error->code = code;
    error->localizedDescription = std::move(description);
    return error;
}

NSDataRef NSData::dataWithBytesNoCopy(void* bytes, size_t length, Deallocator deallocator)
{
    return NSDataRef(new NSData(bytes, length, std::move(deallocator)));
}

NSDataRef NSData::dataWithBytes(const void* bytes, size_t length)
{
    void* copy = std::malloc(length ? length : 1);
    if (length)
        std::memcpy(copy, bytes, length);
    return NSDataRef(new NSData(copy, length, [](void* b, size_t) { std::free(b); }));
}

NSData::~NSData()
{
    if (m_Deallocator)
        m_Deallocator(m_Bytes, m_Length);
}

NSURL NSURL::FileURLWithPath(const std::string& path)
{
    NSURL url;
    url.m_Scheme = "file";
    url.m_String = "file://" + path;
    return url;
}

NSURL NSURL::URLWithString(const std::string& text)
{
    NSURL url;
    url.m_String = text;
    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0)
    {
        const std::string scheme = text.substr(0, colon);
        if (std::all_of(scheme.begin(), scheme.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '+' || c == '-' || c == '.'; }))
            url.m_Scheme = scheme;
    }
    return url;
}

std::string NSURL::path() const
{
    std::string rest = m_String;
    if (!m_Scheme.empty())
    {
        rest = m_String.substr(m_Scheme.size() + 1);
        if (rest.compare(0, 2, "//") == 0)
            rest = rest.substr(2);
    }
    std::string out;
    for (size_t i = 0; i < rest.size(); ++i)
    {
        auto hex = [](char c) { return c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1)); };
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0)
        {
            out += char(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        }
        else
            out += rest[i];
    }
    return out;
}

void KeyValueObservable::addObserver(KeyValueObserver* observer, const std::string& keyPath, uint32_t options, void* context)
{
    if (observer == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(m_ObserversLock);
        m_Observers.push_back({observer, keyPath, options, context});
    }
    if (options & NSKeyValueObservingOptionInitial)
    {
        KeyValueChange change = ValueForKey(keyPath);
        change.hasNew = (options & NSKeyValueObservingOptionNew) != 0;
        observer->observeValueForKeyPath(keyPath, this, change, context);
    }
}

void KeyValueObservable::removeObserver(KeyValueObserver* observer, const std::string& keyPath, void* context)
{
    std::lock_guard<std::mutex> lock(m_ObserversLock);
    auto it = std::find_if(m_Observers.begin(), m_Observers.end(), [&](const Registration& r) { return r.observer == observer && r.keyPath == keyPath && r.context == context; });
    if (it != m_Observers.end())
        m_Observers.erase(it);
}

size_t KeyValueObservable::GetObserverCount() const
{
    std::lock_guard<std::mutex> lock(m_ObserversLock);
    return m_Observers.size();
}

void KeyValueObservable::DidChangeValueForKey(const std::string& keyPath)
{
    std::vector<Registration> targets;
    {
        std::lock_guard<std::mutex> lock(m_ObserversLock);
        for (const Registration& r : m_Observers)
            if (r.keyPath == keyPath)
                targets.push_back(r);
    }
    if (targets.empty())
        return;
    const KeyValueChange value = ValueForKey(keyPath);
    for (const Registration& r : targets)
    {
        KeyValueChange change = value;
        change.hasNew = (r.options & NSKeyValueObservingOptionNew) != 0;
        r.observer->observeValueForKeyPath(keyPath, this, change, r.context);
    }
}
} // namespace host::media
