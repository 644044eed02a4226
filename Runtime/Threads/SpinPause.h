#pragma once
// One step of a spin-wait: tells the processor the thread is waiting on another, which saves
// power and gives a sibling hardware thread the core.
inline void SpinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    __asm__ __volatile__("yield");
#endif
}
