#include "Host/Audio/DSP.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/KitInternal.h"
#include "Host/Audio/System.h"

namespace host::audio
{
RESULT DSPConnection::setMix(float volume)
{
    if (IsBadFloat(volume))
        return ERR_INVALID_FLOAT;
    m_Mix = volume;
    return OK;
}

RESULT DSPConnection::getMix(float* volume)
{
    if (!volume)
        return ERR_INVALID_PARAM;
    *volume = m_Mix;
    return OK;
}

RESULT DSPConnection::getInput(DSP** input)
{
    if (!input)
        return ERR_INVALID_PARAM;
    *input = m_Input;
    return OK;
}

RESULT DSPConnection::getOutput(DSP** output)
{
    if (!output)
        return ERR_INVALID_PARAM;
    *output = m_Output;
    return OK;
}

DSP::DSP(System* system, Role role) : m_System(system), m_Role(role)
{
    m_State.instance = this;
}

DSP::~DSP()
{
    disconnectAll(true, true);
}

RESULT DSP::release()
{
    if (m_Role != Role::kUnit)
        return ERR_INVALID_PARAM;
    // Released from a chain, it leaves the chain joined as remove() does.
    remove();
    m_System->ForgetDSP(this);
    if (m_Description.release)
        m_Description.release(&m_State);
    KitDelete(this, "DSP::release");
    return OK;
}

RESULT DSP::getSystemObject(System** system)
{
    if (!system)
        return ERR_INVALID_PARAM;
    *system = m_System;
    return OK;
}

bool DSP::Reaches(const DSP* from, const DSP* to)
{
    if (from == to)
        return true;
    for (const DSPConnection* c : from->m_Inputs)
        if (Reaches(c->m_Input, to))
            return true;
    return false;
}

RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    if (connection)
        *connection = nullptr;
    if (!target || target->m_System != m_System || target->m_Role == Role::kRoot)
        return ERR_INVALID_PARAM;
    // The graph is pulled from the root: an input that already pulls this unit would loop.
    if (Reaches(target, this))
        return ERR_INVALID_PARAM;
    DSPConnection* c = KitNew<DSPConnection>("DSP::addInput");
    if (!c)
        return ERR_MEMORY;
    c->m_Input = target;
    c->m_Output = this;
    m_Inputs.push_back(c);
    target->m_Outputs.push_back(c);
    if (connection)
        *connection = c;
    return OK;
}

void DSP::DisconnectInput(DSPConnection* c)
{
    EraseValue(m_Inputs, c);
    EraseValue(c->m_Input->m_Outputs, c);
    KitDelete(c, "DSP::disconnect");
}

void DSP::DisconnectOutput(DSPConnection* c)
{
    c->m_Output->DisconnectInput(c);
}

RESULT DSP::disconnectFrom(DSP* target)
{
    if (!target)
        return ERR_INVALID_PARAM;
    for (size_t i = m_Inputs.size(); i-- > 0;)
        if (m_Inputs[i]->m_Input == target)
            DisconnectInput(m_Inputs[i]);
    for (size_t i = m_Outputs.size(); i-- > 0;)
        if (m_Outputs[i]->m_Output == target)
            DisconnectOutput(m_Outputs[i]);
    return OK;
}

RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    while (inputs && !m_Inputs.empty())
        DisconnectInput(m_Inputs.back());
    while (outputs && !m_Outputs.empty())
        DisconnectOutput(m_Outputs.back());
    return OK;
}

RESULT DSP::remove()
{
    if (m_Role != Role::kUnit)
        return ERR_INVALID_PARAM;
    m_System->RemoveDSP(this); // off any channel it runs on
    // What fed this unit now feeds whatever it fed, with the same mix.
    for (DSPConnection* out : m_Outputs)
        for (DSPConnection* in : m_Inputs)
        {
            DSPConnection* bridged = nullptr;
            if (out->m_Output->addInput(in->m_Input, &bridged) == OK)
                bridged->m_Mix = out->m_Mix;
        }
    disconnectAll(true, true);
    return OK;
}

RESULT DSP::getNumInputs(int* numinputs)
{
    if (!numinputs)
        return ERR_INVALID_PARAM;
    *numinputs = (int)m_Inputs.size();
    return OK;
}

RESULT DSP::getNumOutputs(int* numoutputs)
{
    if (!numoutputs)
        return ERR_INVALID_PARAM;
    *numoutputs = (int)m_Outputs.size();
    return OK;
}

RESULT DSP::getInput(int index, DSP** input, DSPConnection** inputconnection)
{
    if (input)
        *input = nullptr;
    if (inputconnection)
        *inputconnection = nullptr;
    if (index < 0 || index >= (int)m_Inputs.size())
        return ERR_INVALID_PARAM;
    if (input)
        *input = m_Inputs[index]->m_Input;
    if (inputconnection)
        *inputconnection = m_Inputs[index];
    return OK;
}

RESULT DSP::getOutput(int index, DSP** output, DSPConnection** outputconnection)
{
    if (output)
        *output = nullptr;
    if (outputconnection)
        *outputconnection = nullptr;
    if (index < 0 || index >= (int)m_Outputs.size())
        return ERR_INVALID_PARAM;
    if (output)
        *output = m_Outputs[index]->m_Output;
    if (outputconnection)
        *outputconnection = m_Outputs[index];
    return OK;
}

RESULT DSP::setActive(bool active)
{
    m_Active = active;
    return OK;
}

RESULT DSP::getActive(bool* active)
{
    if (!active)
        return ERR_INVALID_PARAM;
    *active = m_Active;
    return OK;
}

RESULT DSP::setBypass(bool bypass)
{
    m_Bypass = bypass;
    return OK;
}

RESULT DSP::getBypass(bool* bypass)
{
    if (!bypass)
        return ERR_INVALID_PARAM;
    *bypass = m_Bypass;
    return OK;
}

RESULT DSP::reset()
{
    m_Phase = 0;
    std::memset(m_LowpassState, 0, sizeof m_LowpassState);
    if (m_Description.reset)
        return m_Description.reset(&m_State);
    return OK;
}

RESULT DSP::setParameter(int index, float value)
{
    if (index < 0 || index >= (int)m_Parameters.size())
        return ERR_INVALID_PARAM;
    if (IsBadFloat(value))
        return ERR_INVALID_FLOAT;
    const DSP_PARAMETERDESC& d = m_Description.paramdesc[index];
    value = std::min(std::max(value, d.min), d.max);
    if (m_Description.setparameter)
    {
        const RESULT r = m_Description.setparameter(&m_State, index, value);
        if (r != OK)
            return r;
    }
    m_Parameters[index] = value;
    return OK;
}

RESULT DSP::getParameter(int index, float* value, char* valuestr, int valuestrlen)
{
    if (index < 0 || index >= (int)m_Parameters.size())
        return ERR_INVALID_PARAM;
    float v = m_Parameters[index];
    char text[32] = {};
    if (m_Description.getparameter)
    {
        const RESULT r = m_Description.getparameter(&m_State, index, &v, text);
        if (r != OK)
            return r;
    }
    if (value)
        *value = v;
    if (valuestr && valuestrlen > 0)
    {
        std::strncpy(valuestr, text, (size_t)valuestrlen - 1);
        valuestr[valuestrlen - 1] = 0;
    }
    return OK;
}

RESULT DSP::getNumParameters(int* numparams)
{
    if (!numparams)
        return ERR_INVALID_PARAM;
    *numparams = (int)m_Parameters.size();
    return OK;
}

RESULT DSP::getParameterInfo(int index, char* name, char* label, char* description, int descriptionlen, float* min, float* max)
{
    if (index < 0 || index >= (int)m_Parameters.size())
        return ERR_INVALID_PARAM;
    const DSP_PARAMETERDESC& d = m_Description.paramdesc[index];
    if (name)
        std::memcpy(name, d.name, sizeof d.name);
    if (label)
        std::memcpy(label, d.label, sizeof d.label);
    if (description && descriptionlen > 0)
    {
        std::strncpy(description, d.description ? d.description : "", (size_t)descriptionlen - 1);
        description[descriptionlen - 1] = 0;
    }
    if (min)
        *min = d.min;
    if (max)
        *max = d.max;
    return OK;
}

RESULT DSP::getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight)
{
    if (name)
    {
        std::memcpy(name, m_Description.name, sizeof m_Description.name);
        name[sizeof m_Description.name - 1] = 0;
    }
    if (version)
        *version = m_Description.version;
    if (channels)
        *channels = m_Description.channels;
    if (configwidth)
        *configwidth = 0;
    if (configheight)
        *configheight = 0;
    return OK;
}

RESULT DSP::getType(DSP_TYPE* type)
{
    if (!type)
        return ERR_INVALID_PARAM;
    *type = m_Type;
    return OK;
}

RESULT DSP::setUserData(void* userdata)
{
    m_UserData = userdata;
    return OK;
}

RESULT DSP::getUserData(void** userdata)
{
    if (!userdata)
        return ERR_INVALID_PARAM;
    *userdata = m_UserData;
    return OK;
}

// What the inputs summed to so far. A silent input (all +0) is folded in without touching
// memory; the +0/-0 rules of adding it are kept so the result matches a plain sum bit for bit.
enum class Sum
{
    kNothing, // no input yet
    kZero,    // all +0, not written
    kData,    // written to the buffer
};

bool DSP::SumInputs(float* sum, bool* sumIsZero, unsigned long long tick, int frames, int channels)
{
    const size_t n = (size_t)frames * channels;
    Sum state = Sum::kNothing;
    for (size_t k = 0; k < m_Inputs.size(); ++k)
    {
        DSPConnection* c = m_Inputs[k];
        DSP& input = *c->m_Input;
        const float* block = input.Process(tick, frames, channels);
        const float mix = c->m_Mix;
        if (mix == 0.0f)
            continue;
        if (input.m_Silent)
        {
            const bool negative = std::signbit(mix); // 0 * mix is -0
            if (state == Sum::kNothing && !negative)
                state = Sum::kZero;
            else if (state == Sum::kNothing)
            {
                std::fill(sum, sum + n, -0.0f);
                state = Sum::kData;
            }
            else if (state == Sum::kData && !negative)
                for (size_t i = 0; i < n; ++i)
                    sum[i] += 0.0f; // turns -0 into +0, as adding the zeros would
            continue;
        }
        if (state == Sum::kNothing)
        {
            // Silent inputs straight after the first one fold into its copy (the reverb
            // unit after the master fader), saving a pass over the block.
            bool toPlusZero = false;
            for (; k + 1 < m_Inputs.size(); ++k)
            {
                const DSPConnection* next = m_Inputs[k + 1];
                next->m_Input->Process(tick, frames, channels);
                if (next->m_Mix != 0.0f && !next->m_Input->m_Silent)
                    break;
                toPlusZero |= next->m_Mix != 0.0f && !std::signbit(next->m_Mix);
            }
            if (toPlusZero)
                for (size_t i = 0; i < n; ++i)
                    sum[i] = block[i] * mix + 0.0f;
            else if (mix == 1.0f)
                std::memcpy(sum, block, n * sizeof(float));
            else
                for (size_t i = 0; i < n; ++i)
                    sum[i] = block[i] * mix;
        }
        else if (state == Sum::kZero)
            for (size_t i = 0; i < n; ++i)
                sum[i] = 0.0f + block[i] * mix;
        else
            for (size_t i = 0; i < n; ++i)
                sum[i] += block[i] * mix;
        state = Sum::kData;
    }
    if (state == Sum::kData)
    {
        *sumIsZero = false;
        return true;
    }
    return false;
}

void DSP::Zero(float* buffer, bool* isZero, size_t n)
{
    if (!*isZero)
        std::fill(buffer, buffer + n, 0.0f);
    *isZero = true;
}

const float* DSP::Process(unsigned long long tick, int frames, int channels)
{
    if (m_Tick == tick)
        return m_Out.data();
    m_Tick = tick;
    const size_t n = (size_t)frames * channels;
    if (m_Out.size() != n || m_In.size() != n) // a played unit sizes m_In to what its channel asks
    {
        m_Out.assign(n, 0.0f);
        m_In.assign(n, 0.0f);
        m_OutIsZero = m_InIsZero = true;
    }
    m_Silent = true;
    if (!m_Active)
    {
        Zero(m_Out.data(), &m_OutIsZero, n);
        return m_Out.data();
    }
    // The fader, the sums and a bypassed unit work in place on the output block.
    const bool inPlace = m_Role != Role::kUnit || m_Bypass;
    float* out = m_Out.data();
    float* in = inPlace ? out : m_In.data();
    bool* inIsZero = inPlace ? &m_OutIsZero : &m_InIsZero;
    bool heard = SumInputs(in, inIsZero, tick, frames, channels);
    switch (m_Role)
    {
        case Role::kGroupMix:
            for (Channel* channel : m_Group->m_Channels)
                if (channel->Live() && !channel->m_Virtual)
                {
                    if (!heard)
                        Zero(out, &m_OutIsZero, n);
                    heard = true;
                    m_OutIsZero = false;
                    channel->Render(out, frames, channels, m_System->m_DspClock);
                }
            break;
        case Role::kGroupHead:
        {
            const float gain = m_Group->m_Mute ? 0.0f : m_Group->m_Volume;
            if (!heard && std::signbit(gain))
            {
                Zero(out, &m_OutIsZero, n);
                m_OutIsZero = false;
                heard = true;
            }
            if (!heard)
                Zero(out, &m_OutIsZero, n);
            else if (gain != 1.0f)
                for (size_t i = 0; i < n; ++i)
                    out[i] *= gain;
            m_Group->Capture(out, frames, channels);
            break;
        }
        case Role::kRoot:
            break;
        case Role::kUnit:
            if (m_Bypass)
                break;
            if (!m_Description.read && m_Type == DSP_TYPE_SFXREVERB)
            {
                heard = false; // present, but silent
                break;
            }
            if (!heard)
                Zero(in, inIsZero, n);
            RunEffect(in, out, frames, channels);
            *inIsZero = false; // a read callback may write to its input
            m_OutIsZero = false;
            heard = true;
            break;
    }
    if (heard)
        m_Silent = false;
    else
        Zero(out, &m_OutIsZero, n);
    return out;
}

const float* DSP::ProcessRoot(unsigned long long tick, int frames, int channels, float* dest)
{
    if (!dest || !m_Active || m_Tick == tick)
        return Process(tick, frames, channels);
    m_Tick = tick;
    bool destIsZero = false;
    if (!SumInputs(dest, &destIsZero, tick, frames, channels))
        std::fill(dest, dest + (size_t)frames * channels, 0.0f);
    return dest;
}

void DSP::RunEffect(const float* in, float* out, int frames, int channels)
{
    const size_t n = (size_t)frames * channels;
    if (m_Description.read)
    {
        if (m_Description.read(&m_State, const_cast<float*>(in), out, (unsigned)frames, channels, channels) != OK)
            std::fill(out, out + n, 0.0f);
        return;
    }
    const double rate = m_System->m_Rate;
    switch (m_Type)
    {
        case DSP_TYPE_OSCILLATOR:
        {
            const bool square = m_Parameters[0] >= 0.5f;
            const double step = 2.0 * M_PI * m_Parameters[1] / rate;
            for (int f = 0; f < frames; ++f)
            {
                const float v = square ? (std::sin(m_Phase) >= 0 ? 1.0f : -1.0f) : (float)std::sin(m_Phase);
                for (int c = 0; c < channels; ++c)
                    out[f * channels + c] = v;
                m_Phase = std::fmod(m_Phase + step, 2.0 * M_PI);
            }
            break;
        }
        case DSP_TYPE_LOWPASS:
        {
            const float a = (float)(1.0 - std::exp(-2.0 * M_PI * m_Parameters[0] / rate));
            for (int f = 0; f < frames; ++f)
                for (int c = 0; c < channels; ++c)
                {
                    float& y = m_LowpassState[c < 8 ? c : 7];
                    y += a * (in[f * channels + c] - y);
                    out[f * channels + c] = y;
                }
            break;
        }
        case DSP_TYPE_SFXREVERB:
            std::fill(out, out + n, 0.0f);
            break;
        default:
            std::memcpy(out, in, n * sizeof(float));
            break;
    }
}
} // namespace host::audio
