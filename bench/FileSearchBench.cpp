/*
 * Times searches by name and by size through a WalkingFileIndex over a large folder tree on disk.
 * Both benchmarks share one tree, which the first call to tree() builds before the timed loop
 * starts. Each iteration searches again with a new result vector, and the same index serves all
 * iterations of a run.
 */
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/search/WalkingFileIndex.h"

namespace
{
// 100,000 empty files in 1,000 folders of 100, made once per run and removed at exit.
struct Tree
{
    juce::File root = juce::File::createTempFile ("vantor-walk");

    Tree()
    {
        root.createDirectory();
        // d / 100 spreads the folders over lib0 to lib9, so folder 250 becomes lib2/set250.
        for (int d = 0; d < 1000; ++d)
        {
            const auto folder = root.getChildFile ("lib" + juce::String (d / 100)).getChildFile ("set" + juce::String (d));
            folder.createDirectory();
            for (int f = 0; f < 100; ++f)
            {
                const auto path = folder.getChildFile ("hit" + juce::String (f) + ".wav").getFullPathName();
                const int fd = ::open (path.toRawUTF8(), O_CREAT | O_WRONLY, 0600);
                // A file that can't be created is skipped, which leaves the tree smaller without
                // stopping the run.
                if (fd >= 0)
                    ::close (fd);
            }
        }
    }

    ~Tree() { root.deleteRecursively(); }
};

Tree& tree()
{
    static Tree t;
    return t;
}

void BM_WalkingIndexByName (benchmark::State& state)
{
    WalkingFileIndex index (juce::Array<juce::File> { tree().root });
    for (auto _ : state)
    {
        std::vector<juce::File> found;
        // Each folder holds one hit7.wav in lower case, so a hit depends on the comparison
        // ignoring case.
        index.findByName ("HIT7.WAV", found, {});
        benchmark::DoNotOptimize (found);
    }
    state.counters["entries/s"] = benchmark::Counter ((double) index.getEntriesRead(), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_WalkingIndexBySize (benchmark::State& state)
{
    WalkingFileIndex index (juce::Array<juce::File> { tree().root });
    for (auto _ : state)
    {
        std::vector<juce::File> found;
        // The tree's files are empty, so none of them has this size.
        index.findBySize (1234, found, {});
        benchmark::DoNotOptimize (found);
    }
    state.counters["entries/s"] = benchmark::Counter ((double) index.getEntriesRead(), benchmark::Counter::kIsIterationInvariantRate);
}
} // namespace

BENCHMARK (BM_WalkingIndexByName)->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK (BM_WalkingIndexBySize)->Unit (benchmark::kMillisecond)->Iterations (5);
