/*
 * Runs the base job with the given shape and without the compressor stage.
 */
#include "ui/overview/jobs/ShapeVisualisationJob.h"

ShapeVisualisationJob::ShapeVisualisationJob (const void* viewer, std::shared_ptr<SampledSound> sound, int width, float amount)
    : VisualisationJob (viewer, std::move (sound), width, amount, 0.0f, false)
{
}
