#include "engine/dsp/PadCompressor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/dsp/VectorMath.h"

namespace
{
float kneeLimit (double db) noexcept
{
    return db <= -100.0 ? 0.0f : (float) std::pow (10.0, db * 0.05);
}
} // namespace

void PadCompressor::updateCurve() noexcept
{
    if (settings.ratio == curveRatio && settings.knee == curveKnee)
        return;

    curveRatio = settings.ratio;
    curveKnee = settings.knee;
    kneeScale = (float) ((1.0 / settings.ratio - 1.0) / (2.0 * settings.knee));
    perRatio = 1.0f / settings.ratio;
}

void PadCompressor::updateKnee() noexcept
{
    updateCurve();

    if (settings.threshold == kneeThreshold && settings.knee == kneeWidth)
        return;

    kneeThreshold = settings.threshold;
    kneeWidth = settings.knee;
    const double threshold = settings.threshold;
    const double halfKnee = settings.knee / 2.0;
    kneeUpper = kneeLimit (threshold + halfKnee);
    kneeLower = kneeLimit (threshold - halfKnee);
}

void PadCompressor::setThreshold (float thresholdDb) noexcept
{
    settings.threshold = thresholdDb;
    updateKnee();
}

void PadCompressor::setRatio (float newRatio) noexcept
{
    settings.ratio = newRatio;
    updateKnee();
}

void PadCompressor::setParameters (const Settings& newSettings) noexcept
{
    settings = newSettings;
    updateKnee();
}

void PadCompressor::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    envelope = 0.0f;
    updateKnee();
}

float PadCompressor::gainForLevel (float x) const noexcept
{
    const float threshold = settings.threshold;
    const float ratio = settings.ratio;
    const float knee = settings.knee;
    double gainDb;

    if (knee > 1e-5f && x < kneeUpper)
    {
        if (x < kneeLower)
            return 1.0f;

        const double levelDb = x > 0.0f ? std::max (20.0 * std::log10 ((double) x), -100.0) : -100.0;
        const double over = levelDb - threshold + knee / 2.0;
        gainDb = over * over * (1.0 / ratio - 1.0) / (2.0 * knee);
    }
    else
    {
        if (x < kneeUpper)
            return 1.0f;

        const float levelDb = x > 0.0f ? std::max (20.0f * std::log10 (x), -100.0f) : -100.0f;
        gainDb = (levelDb - threshold) / ratio + threshold - levelDb;
    }

    return gainDb > -100.0 ? (float) std::pow (10.0, gainDb * 0.05) : 0.0f;
}

// The eight-lane types pass only between functions that always inline into one built for AVX2:
// the calling convention the compiler warns of is never used.
#if defined(__GNUC__)
 #pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace
{
// gainForLevel a vector of levels at a time (four, or eight where the processor runs AVX2):
// decibels by the natural logarithm. Every lane the same operations, whatever the width.
template <typename F = VectorMath::Float4>
struct GainCurve
{
    using I = VectorMath::IntOf<F>;

    static VANTOR_LANES_INLINE F all (float v) noexcept { return F {} + v; }

    VANTOR_LANES_INLINE explicit GainCurve (const PadCompressor& c) noexcept
    {
        const auto& s = c.getSettings();
        soft = s.knee > 1e-5f;
        lower = all (c.getKneeLower());
        upper = all (c.getKneeUpper());
        threshold = all (s.threshold);
        kneeStart = all (s.threshold - s.knee / 2.0f);
        kneeScale = all (c.getKneeScale());
        perRatio = all (c.getPerRatio());
    }

    static VANTOR_LANES_INLINE F decibels (F x) noexcept
    {
        const F levelDb = all (8.6858896380650365f) * VectorMath::log (x); // 20 / ln 10
        return VectorMath::select (levelDb < all (-100.0f), all (-100.0f), levelDb);
    }

    VANTOR_LANES_INLINE F operator() (F x) const noexcept
    {
        // Below the knee the gain is 1: quiet stretches skip the logarithms.
        return belowKnee (x) ? all (1.0f) : fromDecibels (x, decibels (x));
    }

    VANTOR_LANES_INLINE bool belowKnee (F x) const noexcept { return VectorMath::allTrue (x < (soft ? lower : upper)); }

    // The gains of levels x whose decibels are levelDb.
    VANTOR_LANES_INLINE F fromDecibels (F x, F levelDb) const noexcept
    {
        using VectorMath::select;
        const F fromDb = all (0.11512925464970229f); // ln 10 / 20

        F gainDb;
        I unity;

        if (soft)
        {
            const F over = levelDb - kneeStart;
            const F inKnee = over * over * kneeScale;
            const F above = (levelDb - threshold) * perRatio + threshold - levelDb;
            gainDb = select (x < upper, inKnee, above);
            unity = x < lower;
        }
        else
        {
            gainDb = (levelDb - threshold) * perRatio + threshold - levelDb;
            unity = x < upper;
        }

        const F gain = select (gainDb > all (-100.0f), VectorMath::exp (gainDb * fromDb), all (0.0f));
        return select (unity, all (1.0f), gain);
    }

    bool soft;
    F lower, upper, threshold, kneeStart, kneeScale, perRatio;
};

// The level follower: x + (level - x) times the attack's coefficient for a rise, the release's
// otherwise.
struct Follower
{
    float attack, release;

    VANTOR_LANES_INLINE float operator() (float level, float input) const noexcept
    {
        const float x = std::abs (input);

        // Rises above the level are the rare case: a branch keeps the compare off the chain.
        if (__builtin_expect (x > level, 0))
            return x + (level - x) * attack;

        return x + (level - x) * release;
    }
};

#if defined(__x86_64__)
// The same recursion as the level times the coefficient plus the input times its complement
// (1 - c, exact for a coefficient from 0.5 to 1), each in one fused multiply-add. The rise and
// the fall differ by (a - r) (level - x): with the attack the faster of the two, the one that
// applies is the larger, so the level waits on one multiply-add and a maximum per sample instead
// of three operations, and no branch guesses whether it rises. Within a few units in the last
// place of the plain form, which rounds twice more.
struct FusedFollower
{
    explicit FusedFollower (Follower f) noexcept
        : attack (f.attack), release (f.release), attackInput (1.0f - f.attack), releaseInput (1.0f - f.release),
          attackFaster (f.attack <= f.release)
    {
    }

    float attack, release, attackInput, releaseInput;
    bool attackFaster;

    // Inlined only into functions built for FMA, where the builtin is one instruction.
    VANTOR_LANES_INLINE float operator() (float level, float input) const noexcept
    {
        const float x = std::abs (input);
        return next (level, attackInput * x, releaseInput * x);
    }

    // The step from the input's terms, which a caller may take for several inputs at once: they
    // do not wait on the level.
    VANTOR_LANES_INLINE float next (float level, float attackTerm, float releaseTerm) const noexcept
    {
        const float rising = __builtin_fmaf (attack, level, attackTerm);
        const float falling = __builtin_fmaf (release, level, releaseTerm);
        return attackFaster ? std::max (rising, falling) : std::min (rising, falling);
    }
};

#endif

// Four groups' lanes side by side, for the gain curve's long chains: see Compression::groups.
template <typename F>
using FourGroups = VectorMath::Paired<VectorMath::Paired<F>>;

// process() takes its region in chunks of this many samples: the gains of one chunk at a time.
constexpr int chunkSamples = 64;

// What process() carries through its chunks: the level, and the gains' extremes lane by lane.
template <typename F, typename Follow = Follower>
struct Compression
{
    VANTOR_LANES_INLINE Compression (const PadCompressor& c, Follow f, float startLevel) noexcept
        : follow (f), level (startLevel), curve (c), fourCurve (c), makeup (F {} + c.getSettings().makeup)
    {
    }

    Follow follow;
    float level;
    const GainCurve<F> curve;
    const GainCurve<FourGroups<F>> fourCurve;
    const F makeup;
    F highest = F {} + 0.0f, lowest = F {} + 1.0f;

    // The levels of one group, followed on from the level.
    VANTOR_LANES_INLINE F followGroup (const float* in, float inputGain) noexcept
    {
        constexpr int width = (int) (sizeof (F) / sizeof (float));
        F levels;

        // The fused follower's input terms for the whole group first, in the lanes: the
        // serial steps then take only the two multiply-adds and the choice.
        if constexpr (requires (const Follow f) { f.next (0.0f, 0.0f, 0.0f); })
        {
            F x;
            std::memcpy (&x, in, sizeof x);
            // The absolute value as std::abs takes it: the sign bit cleared.
            x = VectorMath::floatOf (VectorMath::bitsOf (F (x * inputGain)) & (VectorMath::IntOf<F> {} + 0x7fffffff));
            const F attackTerms = x * follow.attackInput, releaseTerms = x * follow.releaseInput;

            for (int i = 0; i < width; ++i)
                levels[i] = level = follow.next (level, attackTerms[i], releaseTerms[i]);
        }
        else
        {
            for (int i = 0; i < width; ++i)
                levels[i] = level = follow (level, in[i] * inputGain);
        }

        return levels;
    }

    // A group's gains into the extremes; out gets them times the make-up.
    VANTOR_LANES_INLINE void takeGains (F g, float* out) noexcept
    {
        highest = VectorMath::maxOf (g, highest);
        lowest = VectorMath::minOf (g, lowest);
        const F applied = g * makeup;
        std::memcpy (out, &applied, sizeof applied);
    }

    // The levels and gains (times the make-up) of the first whole groups of a chunk, as many as
    // fit; returns how many samples they took. The levels of the whole chunk first, then the
    // gains four groups at a time: each group's curve is a long chain of dependent steps, and
    // taken one group after another the processor's queue fills with steps that wait; four
    // chains side by side keep it busy.
    VANTOR_LANES_INLINE int groups (const float* in, float inputGain, float* gains, int m) noexcept
    {
        constexpr int width = (int) (sizeof (F) / sizeof (float));
        alignas (32) float followed[chunkSamples];
        int k = 0;

        for (; k + width <= std::min (m, chunkSamples); k += width)
        {
            const F levels = followGroup (in + k, inputGain);
            std::memcpy (followed + k, &levels, sizeof levels);
        }

        int j = 0;

        for (; j + 4 * width <= k; j += 4 * width)
        {
            FourGroups<F> levels;
            std::memcpy (&levels, followed + j, sizeof levels);
            const auto g = fourCurve (levels);
            takeGains (g.a.a, gains + j);
            takeGains (g.a.b, gains + j + width);
            takeGains (g.b.a, gains + j + 2 * width);
            takeGains (g.b.b, gains + j + 3 * width);
        }

        for (; j < k; j += width)
        {
            F levels;
            std::memcpy (&levels, followed + j, sizeof levels);
            takeGains (curve (levels), gains + j);
        }

        return k;
    }

    // The extremes over every lane so far, joined to the given ones. In locals: through the
    // references each step would wait for the store of the one before.
    VANTOR_LANES_INLINE void extremes (float& maxGain, float& minGain) const noexcept
    {
        float most = maxGain, least = minGain;
        for (std::size_t i = 0; i < sizeof (F) / sizeof (float); ++i)
        {
            most = std::max (most, highest[i]);
            least = std::min (least, lowest[i]);
        }
        maxGain = most;
        minGain = least;
    }
};

// The chunk loop of process() with groups of F first, then of four, then the short tail padded
// as gainsForLevels pads it; the gains go to every channel at the end of each chunk. The input
// gain is taken as a pass of its own would take it: each sample times it, rounded, then on.
template <typename F, typename Follow = Follower>
VANTOR_LANES_INLINE void compressChunks (const PadCompressor& compressor, Follow follow, float* const* channels, int numChannels, int start,
                                         int numSamples, float inputGain, float& envelope, float& maxGain, float& minGain) noexcept
{
    constexpr int chunk = chunkSamples;
    alignas (32) float gains[chunk];
    const float* detector = channels[0] + start;
    Compression<F, Follow> wide (compressor, follow, envelope);
    Compression<VectorMath::Float4, Follow> four (compressor, follow, envelope);
    const float makeup = compressor.getSettings().makeup;

    for (int done = 0; done < numSamples; done += chunk)
    {
        const int m = std::min (chunk, numSamples - done);
        const float* in = detector + done;
        int k = wide.groups (in, inputGain, gains, m);

        if constexpr (sizeof (F) != sizeof (VectorMath::Float4))
        {
            four.level = wide.level;
            k += four.groups (in + k, inputGain, gains + k, m - k);
            wide.level = four.level;
        }

        if (k < m)
        {
            VectorMath::Float4 levels = VectorMath::splat (0.0f);

            for (int i = 0; k + i < m; ++i)
                levels[i] = wide.level = follow (wide.level, in[k + i] * inputGain);

            const VectorMath::Float4 g = four.curve (levels);

            for (int i = 0; k + i < m; ++i)
            {
                maxGain = std::max (maxGain, g[i]);
                minGain = std::min (minGain, g[i]);
                gains[k + i] = g[i] * makeup;
            }
        }

        // A gain of 1 leaves every product as it was: no form of its own.
        for (int channel = 0; channel < numChannels; ++channel)
        {
            float* out = channels[channel] + start + done;

            for (int i = 0; i < m; ++i)
                out[i] = (out[i] * inputGain) * gains[i];
        }
    }

    envelope = wide.level;
    wide.extremes (maxGain, minGain);
    if constexpr (sizeof (F) != sizeof (VectorMath::Float4))
        four.extremes (maxGain, minGain);
}

// The decibels of whole groups of levels; gives how many it took.
template <typename F>
VANTOR_LANES_INLINE int decibelsGroups (const float* levels, float* decibels, int numSamples) noexcept
{
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    int k = 0;
    for (; k + width <= numSamples; k += width)
    {
        F x;
        std::memcpy (&x, levels + k, sizeof x);
        const F db = GainCurve<F>::decibels (x);
        std::memcpy (decibels + k, &db, sizeof db);
    }
    return k;
}

// The gains of whole groups of levels from their decibels; a group below the knee takes no
// exponentials, and a lane below it gives 1 in any group. Gives how many it took.
template <typename F>
VANTOR_LANES_INLINE int gainGroups (const PadCompressor& compressor, const float* levels, const float* decibels, float* gains,
                                    int numSamples) noexcept
{
    constexpr int width = (int) (sizeof (F) / sizeof (float));
    const GainCurve<F> curve (compressor);
    int k = 0;
    for (; k + width <= numSamples; k += width)
    {
        F x, db;
        std::memcpy (&x, levels + k, sizeof x);
        std::memcpy (&db, decibels + k, sizeof db);
        const F g = curve.belowKnee (x) ? GainCurve<F>::all (1.0f) : curve.fromDecibels (x, db);
        std::memcpy (gains + k, &g, sizeof g);
    }
    return k;
}

VANTOR_EIGHT_LANES int decibelsGroupsEight (const float* levels, float* decibels, int numSamples) noexcept
{
    return decibelsGroups<VectorMath::Float8> (levels, decibels, numSamples);
}

VANTOR_EIGHT_LANES int gainGroupsEight (const PadCompressor& compressor, const float* levels, const float* decibels, float* gains,
                                        int numSamples) noexcept
{
    return gainGroups<VectorMath::Float8> (compressor, levels, decibels, gains, numSamples);
}

VANTOR_EIGHT_LANES void compressChunksEight (const PadCompressor& compressor, Follower follow, float* const* channels,
                                          int numChannels, int start, int numSamples, float inputGain, float& envelope, float& maxGain,
                                          float& minGain) noexcept
{
    compressChunks<VectorMath::Float8> (compressor, follow, channels, numChannels, start, numSamples, inputGain, envelope, maxGain, minGain);
}

#if defined(__x86_64__)
// The gains eight or four lanes at a time behind the fused follower: the lanes give the same
// results bit for bit, as they do behind the plain one.
template <typename F>
VANTOR_FUSED_LANES void compressChunksFused (const PadCompressor& compressor, Follower follow, float* const* channels, int numChannels,
                                             int start, int numSamples, float inputGain, float& envelope, float& maxGain,
                                             float& minGain) noexcept
{
    compressChunks<F> (compressor, FusedFollower (follow), channels, numChannels, start, numSamples, inputGain, envelope, maxGain, minGain);
}

void compressFused (const PadCompressor& compressor, bool eightLanes, Follower follow, float* const* channels, int numChannels, int start,
                    int numSamples, float inputGain, float& envelope, float& maxGain, float& minGain) noexcept
{
    if (eightLanes)
        compressChunksFused<VectorMath::Float8> (compressor, follow, channels, numChannels, start, numSamples, inputGain, envelope, maxGain,
                                                 minGain);
    else
        compressChunksFused<VectorMath::Float4> (compressor, follow, channels, numChannels, start, numSamples, inputGain, envelope, maxGain,
                                                 minGain);
}

VANTOR_FUSED_LANES void followLevelsFused (Follower plain, const float* detector, float* levels, int numSamples, float& envelope) noexcept
{
    const FusedFollower follow (plain);
    float level = envelope;

    for (int i = 0; i < numSamples; ++i)
        levels[i] = level = follow (level, detector[i]);

    envelope = level;
}
#else
void compressFused (const PadCompressor&, bool, Follower, float* const*, int, int, int, float, float&, float&, float&) noexcept {}
void followLevelsFused (Follower, const float*, float*, int, float&) noexcept {}
#endif
} // namespace

bool PadCompressor::runsFusedFollower() noexcept
{
    return VectorMath::runsFusedLanes();
}

void PadCompressor::updateCoefficients() noexcept
{
    if (settings.attack == coefficientsAttack && settings.release == coefficientsRelease && sampleRate == coefficientsRate)
        return;

    coefficientsAttack = settings.attack;
    coefficientsRelease = settings.release;
    coefficientsRate = sampleRate;
    attackCoefficient = (float) std::exp (-1.0 / (settings.attack * sampleRate));
    releaseCoefficient = (float) std::exp (-1.0 / (settings.release * sampleRate));
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info) noexcept
{
    process (info, true);
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info, bool eightLanes) noexcept
{
    process (info, eightLanes, true);
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info, float inputGain) noexcept
{
    process (info, true, true, inputGain);
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info, bool eightLanes, bool fused) noexcept
{
    process (info, eightLanes, fused, 1.0f);
}

void PadCompressor::process (const juce::AudioSourceChannelInfo& info, bool eightLanes, bool fused, float inputGain) noexcept
{
    updateCoefficients();
    auto& buffer = *info.buffer;
    const int numChannels = buffer.getNumChannels();

    buffer.setNotClear();
    maxGain = 0.0f;
    float minGain = 1.0f;

    if (numChannels > 0)
    {
        float* const* channels = buffer.getArrayOfWritePointers();
        const Follower follow { attackCoefficient, releaseCoefficient };

        const int start = info.startSample, n = info.numSamples;

        if (fused && VectorMath::runsFusedLanes())
            compressFused (*this, eightLanes, follow, channels, numChannels, start, n, inputGain, envelope, maxGain, minGain);
        else if (eightLanes && VectorMath::runsEightLanes())
            compressChunksEight (*this, follow, channels, numChannels, start, n, inputGain, envelope, maxGain, minGain);
        else
            compressChunks<VectorMath::Float4> (*this, follow, channels, numChannels, start, n, inputGain, envelope, maxGain, minGain);
    }

    // The largest reduction is that of the smallest gain (none above unity).
    maxGainReduction = 1.0f - minGain;
}

void PadCompressor::followLevels (const float* detector, float* levels, int numSamples) noexcept
{
    followLevels (detector, levels, numSamples, true);
}

void PadCompressor::followLevels (const float* detector, float* levels, int numSamples, bool fused) noexcept
{
    updateCoefficients();
    const Follower follow { attackCoefficient, releaseCoefficient };

    if (fused && VectorMath::runsFusedLanes())
    {
        followLevelsFused (follow, detector, levels, numSamples, envelope);
        return;
    }

    float level = envelope;

    for (int i = 0; i < numSamples; ++i)
        levels[i] = level = follow (level, detector[i]);

    envelope = level;
}

void PadCompressor::gainsForLevels (const float* levels, float* gains, int numSamples) const noexcept
{
    const GainCurve<> curve (*this);
    int k = 0;

    for (; k + 4 <= numSamples; k += 4)
    {
        VectorMath::Float4 x;
        std::memcpy (&x, levels + k, sizeof x);
        const VectorMath::Float4 g = curve (x);
        std::memcpy (gains + k, &g, sizeof g);
    }

    // A short tail is padded with silence, as process() pads it.
    if (k < numSamples)
    {
        VectorMath::Float4 x = VectorMath::splat (0.0f);
        for (int i = 0; k + i < numSamples; ++i)
            x[i] = levels[k + i];
        const VectorMath::Float4 g = curve (x);
        for (int i = 0; k + i < numSamples; ++i)
            gains[k + i] = g[i];
    }
}

void PadCompressor::decibelsOfLevels (const float* levels, float* decibels, int numSamples) noexcept
{
    decibelsOfLevels (levels, decibels, numSamples, true);
}

void PadCompressor::decibelsOfLevels (const float* levels, float* decibels, int numSamples, bool eightLanes) noexcept
{
    // A tail shorter than four is left: gainsForLevels takes its decibels itself.
    const int k = eightLanes && VectorMath::runsEightLanes() ? decibelsGroupsEight (levels, decibels, numSamples) : 0;
    decibelsGroups<VectorMath::Float4> (levels + k, decibels + k, numSamples - k);
}

void PadCompressor::gainsForLevels (const float* levels, const float* decibels, float* gains, int numSamples) const noexcept
{
    gainsForLevels (levels, decibels, gains, numSamples, true);
}

void PadCompressor::gainsForLevels (const float* levels, const float* decibels, float* gains, int numSamples, bool eightLanes) const noexcept
{
    int k = eightLanes && VectorMath::runsEightLanes() ? gainGroupsEight (*this, levels, decibels, gains, numSamples) : 0;
    k += gainGroups<VectorMath::Float4> (*this, levels + k, decibels + k, gains + k, numSamples - k);

    // The short tail as gainsForLevels pads it.
    if (k < numSamples)
        gainsForLevels (levels + k, gains + k, numSamples - k);
}

float PadCompressor::getUnityLimit() const noexcept
{
    return settings.knee > 1e-5f ? kneeLower : kneeUpper;
}
