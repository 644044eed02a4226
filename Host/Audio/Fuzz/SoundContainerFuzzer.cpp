// Feeds arbitrary bytes to createSound from memory as a sample, a compressed sample and a
// stream, and plays what opens: every container reader must refuse or read within the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>
#include "Host/Audio/AudioKit.h"

using namespace host::audio;

namespace
{
System* Kit()
{
    static System* system = [] {
        System* s = nullptr;
        System_Create(&s);
        s->setOutput(OUTPUTTYPE_MANUAL);
        s->setDSPBufferSize(256, 4);
        s->init(8, 0, nullptr);
        return s;
    }();
    return system;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    System* system = Kit();
    static const MODE modes[3] = {MODE_CREATESAMPLE, MODE_CREATECOMPRESSEDSAMPLE, MODE_CREATESTREAM};
    for (MODE mode : modes)
    {
        CREATESOUNDEXINFO info{};
        info.cbsize = sizeof info;
        info.length = (unsigned)size;
        Sound* sound = nullptr;
        if (system->createSound(reinterpret_cast<const char*>(data), MODE_OPENMEMORY | MODE_LOOP_NORMAL | mode, &info, &sound) != OK)
            continue;
        int count = 0;
        sound->getNumSubSounds(&count);
        for (int i = 0; i <= (count < 4 ? count : 4); ++i)
        {
            Sound* play = sound;
            if (count > 0 && sound->getSubSound(i, &play) != OK)
                continue;
            Channel* channel = nullptr;
            if (system->playSound(CHANNEL_FREE, play, false, &channel) == OK)
                system->renderBlocks(2, nullptr);
        }
        if (sound->release() != OK)
            std::abort();
    }
    return 0;
}
