/*
 * Runs the base job with the compressor on, using the sound's current shape, or 0.5 when there is
 * no sound.
 */
#include "ui/overview/jobs/CompressionVisualisationJob.h"

#include "engine/pads/SampledSound.h"

// The sound is copied, not moved, because the same argument list also reads its shape and the
// evaluation order is not fixed.
CompressionVisualisationJob::CompressionVisualisationJob (const void* viewer, std::shared_ptr<SampledSound> sound,
                                                          int width, float amount)
    : VisualisationJob (viewer, sound, width, sound != nullptr ? sound->getShape() : 0.5f, amount, true)
{
}
