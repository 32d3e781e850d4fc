#include "core/processor.hpp"

#if !defined(__SSSE3__) && (defined(__x86_64__) || defined(__i386__))
#include <cpuid.h>
#endif

bool processorHasSsse3()
{
#if defined(__SSSE3__)
    return true;  // the build assumes it
#elif defined(__x86_64__) || defined(__i386__)
    // Leaf 1, which every x86-64 processor has: feature bits in ecx.
    unsigned eax = 0;
    unsigned ebx = 0;
    unsigned ecx = 0;
    unsigned edx = 0;
    __cpuid(1, eax, ebx, ecx, edx);
    return (ecx & bit_SSSE3) != 0;
#else
    return false;
#endif
}
