#pragma once

#include <functional>
#include <vector>

#include "state/locations/FilePath.h"
#include "state/locations/SampleSource.h"

// A sample's place among its neighbours, for previous and next paging (wrapping at the ends).
struct LocationContext
{
    bool resolved = false;
    std::vector<SampleSource> siblings;
    int count = -1;
    int index = 0;
    SampleSource previous;
    SampleSource next;
};

LocationContext makeLocationContext (const FilePath& file, const std::vector<SampleSource>& siblings);

// The depth-first walk behind next/previous sample across folders: from `start` in `entries`
// (a listing of one folder), descending into folders and, with `climb`, going on in the parent's
// listing. Gives up beyond 16 levels; empty when nothing is found.
juce::String findAdjacentSample (const std::function<bool()>& shouldStop, int depth, const std::vector<FilePath>& entries,
                                 int start, bool forward, bool climb);
