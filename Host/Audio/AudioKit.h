#pragma once
// The whole audio kit: include this to use it.
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/Faults.h"
#include "Host/Audio/Memory.h"
#include "Host/Audio/Outputs.h"
#include "Host/Audio/Result.h"
#include "Host/Audio/Sound.h"
#include "Host/Audio/System.h"
