// Feeds arbitrary bytes to the serialized-file reader: header, metadata and, when they
// pass, every object of the file read into an object of its class.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Tests/Fixtures/FuzzStartup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    SerializedFile* file = nullptr;
    if (OpenSerializedBytes(std::vector<uint8_t>(data, data + size), file, "fuzz.assets") != 0)
        return 0;
    for (const SerializedObjectEntry& entry : file->GetObjects())
    {
        const RuntimeTypeInfo* type = file->GetTypeOfObject(entry.localIdentifierInFile);
        if (type == nullptr || type->factory == nullptr)
            continue;
        Object* object = Object::Produce(type, type, 0, kMemBaseObject, CreationMode::Default);
        if (object == nullptr)
            continue;
        bool converted;
        TypeTree* tree;
        file->ReadObject(entry.localIdentifierInFile, 1, false, &tree, &converted, *object);
        DeleteObjectInternal(object);
    }
    file->DropReference();
    return 0;
}
