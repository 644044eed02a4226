#pragma once
// Declares an engine class's Transfer; its type name in type trees is the registered
// class name. The body and IMPLEMENT_OBJECT_SERIALIZE go in the class's .cpp.
#define DECLARE_OBJECT_SERIALIZE() \
public: \
    static const char* GetTypeString() { return GetTypeStatic()->className; } \
    template <class TransferFunction> \
    void Transfer(TransferFunction& transfer);
