#pragma once
// The XR callback hub: the lists through which XR work joins the player loop and the frame
// hooks. With no XR device every list is empty and each hook returns at once.
#include <cstdint>
#include "Runtime/Utilities/CallbackArray.h"

enum XRHubList : int32_t
{
    kXRHubEarlyUpdate0 = 0,     // Initialization/XREarlyUpdate, first
    kXRHubEarlyUpdate1 = 1,     // Initialization/XREarlyUpdate, second
    kXRHubEarlyUpdateInput = 2, // EarlyUpdate/XRUpdate
    kXRHubFixedUpdate = 3,      // FixedUpdate/XRFixedUpdate
    kXRHubFrameStarted = 4,     // the first frame-started hook
    kXRHubFrameComplete = 5,
    kXRHubPostPresent = 6,
    kXRHubListCount = 7,
};

struct XRCallbackHub
{
    XRCallbackHub();
    ~XRCallbackHub();
    XRCallbackHub(const XRCallbackHub&) = delete;
    XRCallbackHub& operator=(const XRCallbackHub&) = delete;

    // Lists 0 to 6 take nothing; the pause list takes the pause value; the fence list runs at
    // the frame start, after the graphics jobs were flushed and a CPU fence passed, with the fence.
    CallbackArrayBase<> lists[kXRHubListCount];
    CallbackArrayBase<bool> paused;
    CallbackArrayBase<uint32_t> frameStartedWithFence;
};

// Created on first use; the start-up node creates it first of the XR objects.
XRCallbackHub& GetXRCallbackHub();
XRCallbackHub* GetXRCallbackHubIfCreated();
void DestroyXRCallbackHub();
