// The kit reader on a whole kit file: the archive, its manifest and its sample entries.

#include "fuzz/FuzzSupport.h"
#include "fuzz/KitExercise.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& environment = vantor::fuzz::Environment::get();
    vantor::fuzz::exerciseKitFile (environment.writeInput ("input.vantor", data, size));
    return 0;
}
