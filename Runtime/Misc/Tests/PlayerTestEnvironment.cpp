// The object model every test of this executable runs over.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
class PlayerTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (ObjectRegistryExists())
            return;
        InitializeObjectModel();
        AssignTypeIndices();
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new PlayerTestEnvironment);
}
