// Feeds arbitrary bytes to the bindings loader, both as the saved text and as the record under
// its Base64: a damaged input must change nothing, and whatever loads must save again.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "Host/Input/InputKit.h"
#include "Runtime/Logging/LogAssert.h"

using namespace host::input::kit;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Most inputs are damaged and every refusal warns: the console keeps quiet.
    static const bool quiet = (SetConsoleOutputHook([](int, const char*, va_list) { return false; }), true);
    (void)quiet;
    std::vector<SavedAction> decoded;
    if (DecodeBindings(data, size, decoded) && EncodeBindings(decoded) != std::vector<uint8_t>(data, data + size))
        std::abort();

    ActionSet set;
    set.CreateAction("jump").AddBinding(Binding::OfKey(kKeySpace));
    set.CreateAction("left").AddBinding(Binding::OfControl(kDPadLeft));
    const std::string before = set.Save();
    if (!set.Load(std::string(reinterpret_cast<const char*>(data), size)) && set.Save() != before)
        std::abort();
    for (const auto& action : set.Actions())
        for (const Binding& binding : action->Bindings())
            if (!binding.IsValid() || BindingName(binding).empty())
                std::abort();
    return 0;
}
