#include "state/kits/KitEntryInputStream.h"

KitEntryInputStream::KitEntryInputStream (std::unique_ptr<juce::InputStream> entryStream, juce::int64 declaredSize)
    : inner (std::move (entryStream)), end (std::max<juce::int64> (0, declaredSize))
{
    if (inner == nullptr)
        end = 0;
}

int KitEntryInputStream::read (void* destBuffer, int maxBytesToRead)
{
    if (maxBytesToRead <= 0 || position >= end)
        return 0;

    const auto wanted = (int) std::min<juce::int64> (maxBytesToRead, end - position);
    const int got = inner->read (destBuffer, wanted);

    if (got <= 0)
    {
        // No progress: the archive's bytes end here, whatever the directory said.
        end = position;
        damaged = true;
        return 0;
    }

    position += got;
    if (position >= end)
        checkNothingFollows();

    return got;
}

// One byte past the declared size tells an entry that inflates further than its directory admits.
void KitEntryInputStream::checkNothingFollows()
{
    if (checkedEnd)
        return;

    checkedEnd = true;
    char probe = 0;
    if (inner->read (&probe, 1) > 0)
        damaged = true;
}

bool KitEntryInputStream::setPosition (juce::int64 newPosition)
{
    newPosition = juce::jlimit ((juce::int64) 0, end, newPosition);
    if (inner == nullptr || ! inner->setPosition (newPosition))
        return false;

    position = newPosition;
    return true;
}
