// The sample decoders behind a pad's sample load, on a sample file of any format.

#include "fuzz/FuzzSupport.h"
#include "fuzz/KitExercise.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto& environment = vantor::fuzz::Environment::get();
    const auto file = environment.writeInput ("input.sample", data, size);
    vantor::fuzz::decodeSample (SampleSource (FilePath (file)));
    return 0;
}
