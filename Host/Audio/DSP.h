#pragma once
// A unit of the mixer's signal graph and the connections between units. Each block the mixer
// pulls from the output root; a unit sums its inputs (each scaled by its connection's mix),
// runs its read callback or built-in effect unless bypassed, and hands the block on. A unit
// with several outputs is processed once per block.
#include <vector>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Memory.h"

namespace host::audio
{
class DSPConnection
{
public:
    RESULT setMix(float volume);
    RESULT getMix(float* volume);
    RESULT getInput(DSP** input);
    RESULT getOutput(DSP** output);

private:
    friend class DSP;
    friend class System;
    friend class ChannelGroup;
    template <typename T, typename... Args>
    friend T* KitNew(const char* source, Args&&... args);
    template <typename T>
    friend void KitDelete(T* object, const char* source);
    DSP* m_Input = nullptr;  // the unit whose block flows through
    DSP* m_Output = nullptr; // the unit that sums it
    float m_Mix = 1.0f;
};

class DSP
{
public:
    RESULT release();
    RESULT getSystemObject(System** system);
    RESULT addInput(DSP* target, DSPConnection** connection);
    RESULT disconnectFrom(DSP* target);
    RESULT disconnectAll(bool inputs, bool outputs);
    // Takes the unit out of the graph; its inputs feed its outputs directly.
    RESULT remove();
    RESULT getNumInputs(int* numinputs);
    RESULT getNumOutputs(int* numoutputs);
    RESULT getInput(int index, DSP** input, DSPConnection** inputconnection);
    RESULT getOutput(int index, DSP** output, DSPConnection** outputconnection);
    RESULT setActive(bool active);
    RESULT getActive(bool* active);
    RESULT setBypass(bool bypass);
    RESULT getBypass(bool* bypass);
    RESULT reset();
    RESULT setParameter(int index, float value);
    RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    RESULT getNumParameters(int* numparams);
    RESULT getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen, float* min, float* max);
    RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    RESULT getType(DSP_TYPE* type);
    RESULT setUserData(void* userdata);
    RESULT getUserData(void** userdata);

private:
    friend class System;
    friend class ChannelGroup;
    friend class Channel;
    template <typename T, typename... Args>
    friend T* KitNew(const char* source, Args&&... args);
    template <typename T>
    friend void KitDelete(T* object, const char* source);
    template <typename T>
    using List = std::vector<T, KitAllocator<T>>;
    enum class Role
    {
        kUnit,      // created by createDSP / createDSPByType
        kGroupHead, // a channel group's fader: volume and mute
        kGroupMix,  // a channel group's sum of its channels and child groups
        kRoot,      // the output: what the mixer pulls
    };

    DSP(System* system, Role role);
    ~DSP();
    static bool Reaches(const DSP* from, const DSP* to);
    void DisconnectInput(DSPConnection* connection);
    void DisconnectOutput(DSPConnection* connection);
    // The block of this unit for the mixer's current block, computed once.
    const float* Process(unsigned long long tick, int frames, int channels);
    // The output's block, summed straight into dest (the caller's buffer) when there is one.
    const float* ProcessRoot(unsigned long long tick, int frames, int channels, float* dest);
    // Sums the inputs into sum; false when the sum is all +0 and was not written.
    bool SumInputs(float* sum, bool* sumIsZero, unsigned long long tick, int frames, int channels);
    static void Zero(float* buffer, bool* isZero, size_t n);
    void RunEffect(const float* in, float* out, int frames, int channels);

    System* m_System;
    Role m_Role;
    DSP_TYPE m_Type = DSP_TYPE_UNKNOWN;
    DSP_DESCRIPTION m_Description{};
    DSP_STATE m_State{};
    void* m_UserData = nullptr;
    ChannelGroup* m_Group = nullptr; // for group heads and mixes
    List<DSPConnection*> m_Inputs;
    List<DSPConnection*> m_Outputs;
    List<float> m_Parameters;
    bool m_Active = true;
    bool m_Bypass = false;
    // Effect state of the built-in units.
    double m_Phase = 0;
    float m_LowpassState[8] = {};
    // The block computed for m_Tick, and the input sum it was made from.
    unsigned long long m_Tick = ~0ull;
    std::vector<float, KitAllocator<float, MEMORY_DSP_BUFFER>> m_Out;
    std::vector<float, KitAllocator<float, MEMORY_DSP_BUFFER>> m_In;
    // Known all +0, so a silent block costs nothing after the first.
    bool m_OutIsZero = false, m_InIsZero = false;
    bool m_Silent = false; // the block of m_Tick is all +0
};
} // namespace host::audio
