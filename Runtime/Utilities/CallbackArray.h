#pragma once
// A fixed-capacity list of functions called at one engine event, in
// registration order; entries may be removed while the list is being invoked.
#include <cstdint>
#include "Runtime/Logging/LogAssert.h"

template <typename... Args>
class CallbackArrayBase
{
public:
    typedef void (*FunctionType)(Args...);
    typedef void (*FunctionTypeWithUserData)(const void* userData, Args...);
    enum
    {
        kMaxCallback = 128
    };

    struct CallbackEntry
    {
        FunctionType func;
        FunctionTypeWithUserData funcWithUserData;
        const void* userData;
        bool hasUserData;
    };

    CallbackArrayBase() = default;
    CallbackArrayBase(const CallbackArrayBase&) = delete;
    CallbackArrayBase& operator=(const CallbackArrayBase&) = delete;

    // Appends one entry: the plain function when given, else the function with user data.
    void Register(FunctionType func, FunctionTypeWithUserData funcWithUserData = nullptr, const void* userData = nullptr)
    {
        if (m_NumRegistered >= kMaxCallback)
        {
            // Reported as the registry's own line, without this header's file and line.
            LogMessageAt("Callback registration failed. Increase kMaxCallback.", "", 191, kLogModeError);
            return;
        }
        CallbackEntry& e = m_Callbacks[m_NumRegistered++];
        if (func != nullptr)
        {
            e.func = func;
            e.funcWithUserData = nullptr;
            e.userData = userData;
            e.hasUserData = false;
        }
        else
        {
            e.func = nullptr;
            e.funcWithUserData = funcWithUserData;
            e.userData = userData;
            e.hasUserData = true;
        }
    }
    void Register(FunctionTypeWithUserData funcWithUserData, const void* userData) { Register(nullptr, funcWithUserData, userData); }

    // Removes the first entry with this function and user data.
    void Unregister(FunctionType func, const void* userData = nullptr) { UnregisterMatching(func, nullptr, userData); }
    void Unregister(FunctionTypeWithUserData func, const void* userData) { UnregisterMatching(nullptr, func, userData); }

    bool IsRegistered(FunctionType func, const void* userData = nullptr) const { return Find(func, nullptr, userData) >= 0; }
    bool IsRegistered(FunctionTypeWithUserData func, const void* userData) const { return Find(nullptr, func, userData) >= 0; }
    unsigned GetNumRegistered() const { return m_NumRegistered; }
    bool IsInvoking() const { return m_Invoking == this; }
    const CallbackEntry& GetEntry(unsigned i) const { return m_Callbacks[i]; }

    // Calls every entry in order; entries appended during the walk are called too.
    void Invoke(Args... args)
    {
        // A nested walk leaves the clean-up to the outermost one.
        bool outermost = m_Invoking == nullptr;
        m_Invoking = this;
        for (unsigned i = 0; i < m_NumRegistered; ++i)
        {
            const CallbackEntry& e = m_Callbacks[i];
            if (e.hasUserData)
            {
                if (e.funcWithUserData != nullptr)
                    e.funcWithUserData(e.userData, args...);
            }
            else if (e.func != nullptr)
                e.func(args...);
        }
        if (!outermost)
            return;
        if (m_NeedsPurge)
        {
            unsigned to = 0;
            for (unsigned from = 0; from < m_NumRegistered; ++from)
            {
                if (!IsCleared(m_Callbacks[from]))
                    m_Callbacks[to++] = m_Callbacks[from];
            }
            m_NumRegistered = to;
            m_NeedsPurge = false;
        }
        m_Invoking = nullptr;
    }

private:
    static bool IsCleared(const CallbackEntry& e) { return e.func == nullptr && e.funcWithUserData == nullptr; }

    int Find(FunctionType func, FunctionTypeWithUserData funcWithUserData, const void* userData) const
    {
        for (unsigned i = 0; i < m_NumRegistered; ++i)
        {
            const CallbackEntry& e = m_Callbacks[i];
            if (IsCleared(e))
                continue;
            if (e.func == func && e.funcWithUserData == funcWithUserData && e.userData == userData)
                return int(i);
        }
        return -1;
    }

    void UnregisterMatching(FunctionType func, FunctionTypeWithUserData funcWithUserData, const void* userData)
    {
        int found = Find(func, funcWithUserData, userData);
        if (found < 0)
            return;
        unsigned i = unsigned(found);
        m_Callbacks[i] = CallbackEntry{nullptr, nullptr, nullptr, false};
        if (m_Invoking != nullptr)
        {
            // Positions stay so that the running walk is not disturbed.
            m_NeedsPurge = true;
            return;
        }
        for (unsigned j = i + 1; j < m_NumRegistered; ++j)
            m_Callbacks[j - 1] = m_Callbacks[j];
        --m_NumRegistered;
    }

    CallbackEntry m_Callbacks[kMaxCallback] = {};
    unsigned m_NumRegistered = 0;
    const void* m_Invoking = nullptr;
    bool m_NeedsPurge = false;
};

typedef CallbackArrayBase<> CallbackArray;
template <typename A>
using CallbackArray1 = CallbackArrayBase<A>;
template <typename A, typename B>
using CallbackArray2 = CallbackArrayBase<A, B>;
