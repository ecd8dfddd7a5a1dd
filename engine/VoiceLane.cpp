/*
 * Publishes a run's position through the sound's full type, which the header only
 * forward-declares.
 */
#include "engine/VoiceLane.h"

#include "engine/SampledSound.h"

void VoiceLane::publishPlayhead() noexcept
{
    run.playhead->setPlayheadPosition ((int) (run.position + 2));
}
