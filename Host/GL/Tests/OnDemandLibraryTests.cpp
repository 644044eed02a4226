#include <gtest/gtest.h>
#include <string>
#include "Host/GL/OnDemandLibrary.h"

namespace
{
using host::OnDemandLibrary;

TEST(OnDemandLibraryTest, ResolvesEveryListedFunctionFromTheLibraryAtTheFirstLoad)
{
    const char* const names[] = {"cos", "sqrt"};
    OnDemandLibrary library("libm.so.6", names, 2);
    std::string error = "untouched";
    ASSERT_TRUE(library.Load(&error));
    EXPECT_EQ(error, "untouched");
    auto squareRoot = reinterpret_cast<double (*)(double)>(library.Function(1));
    EXPECT_EQ(squareRoot(6.25), 2.5);
    EXPECT_EQ(reinterpret_cast<double (*)(double)>(library.Function(0))(0.0), 1.0);
}

// The reason is one line that names what is missing, and a second Load gives the same one.
TEST(OnDemandLibraryTest, AMissingLibraryOrFunctionIsOneLineNamingIt)
{
    const char* const names[] = {"cos", "vx_no_such_function"};
    const struct
    {
        const char* file;
        size_t count;
        std::string expected;
    } cases[] = {
        {"libvx-no-such-library.so.0", 1, "cannot load libvx-no-such-library.so.0: cannot open shared object file: No such file or directory"},
        {"libm.so.6", 2, "libm.so.6 has no vx_no_such_function"},
    };
    for (const auto& c : cases)
    {
        OnDemandLibrary library(c.file, names, c.count);
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            std::string error;
            EXPECT_FALSE(library.Load(&error)) << c.file;
            EXPECT_EQ(error, c.expected);
        }
    }
}

// A forwarder has no failure value: called with its library missing, it ends with the reason.
TEST(OnDemandLibraryDeathTest, AFunctionOfAMissingLibraryEndsTheProcessWithTheReason)
{
    const char* const names[] = {"cos"};
    OnDemandLibrary library("libvx-no-such-library.so.0", names, 1);
    EXPECT_DEATH(library.Function(0), "cannot load libvx-no-such-library.so.0: cannot open shared object file");
}
} // namespace
