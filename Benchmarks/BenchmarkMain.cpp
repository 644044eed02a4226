// Entry point of every benchmark executable: its classes and start-up nodes register first.
#include <benchmark/benchmark.h>
#include "Runtime/Utilities/GeneratedRegistration.h"

int main(int argc, char** argv)
{
    RegisterBuild();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
