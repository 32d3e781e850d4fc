#pragma once

// What the processor running the conversion offers beyond what the build
// may assume, for the stages that have a faster form for it. Each answer
// is the portable form's "no" wherever the build cannot ask.

// SSSE3's byte shuffle (x86).
bool processorHasSsse3();
