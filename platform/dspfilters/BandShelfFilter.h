#pragma once

#include <array>
#include <complex>
#include <limits>

// RBJ band-shelf (peaking) filter for one or two channels, direct form II, processed in
// place. A parameter change glides linearly in parameter space over the smoothing length,
// with the coefficients recomputed every chunk of at most 32 samples while it glides. The
// chunks run on across calls: a caller's block boundaries do not add designs.
// Frequencies are kept below 0.49 x the sample rate, where the design stays stable.
class BandShelfFilter
{
public:
    static constexpr int maxChannels = 2;
    static constexpr int smoothingChunk = 32;

    struct Parameters
    {
        double sampleRate = 44100.0;
        double frequency = 1000.0; // centre, Hz
        double gainDb = 0.0;
        double bandwidth = 1.0;    // octaves

        bool operator== (const Parameters&) const = default;
    };

    // Normalised by a0.
    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };

    static double clampFrequency (double frequency, double sampleRate) noexcept;
    static Coefficients design (const Parameters& parameters) noexcept;

    // What a design's exponentials, sine and cosine gave for their last inputs. A glide mostly
    // moves one of the parameters, often none of them: the notch keeps its frequency and width
    // over most of the tone's travel.
    struct DesignSteps
    {
        static constexpr double none = std::numeric_limits<double>::quiet_NaN();
        double gainDb = none, A = 1.0, inverseA = 1.0;
        double frequency = none, sampleRate = none, w0 = 0.0, sinW0 = 0.0, cosW0 = 1.0;
        double bandwidth = none, alpha = 0.0;
    };

    // design, taking from steps what their inputs have not changed and keeping the rest there:
    // the same coefficients bit for bit.
    static Coefficients design (const Parameters& parameters, DesignSteps& steps) noexcept;
    static std::complex<double> response (const Coefficients& coefficients, double frequency, double sampleRate) noexcept;

    // Sets the channel count (1 or 2) and the smoothing length; clears everything.
    void prepare (int numChannels, int smoothingSamples) noexcept;

    // The first parameters after prepare or reset take effect at once; later ones glide, from
    // the end of the chunk in progress.
    void setParameters (const Parameters& parameters) noexcept;

    // Clears the filter state and any glide in progress.
    void reset() noexcept;

    // Filters min(channelCount, getNumChannels()) channels in place.
    void process (int numSamples, float* const* channels, int channelCount = maxChannels) noexcept;

    // Designs the coefficients a glide takes over the next process of numSamples, which then
    // uses them: a caller that has other work first (another filter) lets the designs' long
    // chain of dependent steps run beside it. The same coefficients as process designs itself;
    // a parameter change or reset in between drops them.
    void designAhead (int numSamples) noexcept;

    // A lone channel's steps, and two channels' two steps at a time, take the lanes of one vector
    // where the processor runs AVX2 (on by default); the results are the same bit for bit. Off,
    // for comparing the two on one machine.
    void setEightLanes (bool shouldUseEightLanes) noexcept { eightLanes = shouldUseEightLanes; }

    int getNumChannels() const noexcept { return numChannels; }
    int getSmoothingSamples() const noexcept { return smoothingSamples; }
    bool isSmoothing() const noexcept { return remaining > 0; }
    const Parameters& getTargetParameters() const noexcept { return target; }
    // The parameters the coefficients in use were designed for: those at the end of the chunk
    // in progress.
    const Parameters& getCurrentParameters() const noexcept { return current; }
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

    // The constants of the recursion taken four samples at a time (see makeKernel), made with
    // each design rather than at every run. The filter's own.
    struct Kernel
    {
        double h1, h2, h3, h4; // impulse response of 1 / (1 + a1 z^-1 + a2 z^-2) after h0 = 1
        double q0, q1, q2, q3; // -a2 h[k], the weight of w[n-2] in w[n+k]
        double c0, c1, c2;
    };

    // Samples of one call that take one kernel, run one after another.
    struct Segment
    {
        int count;
        const Kernel* kernel;
    };

private:
    struct State
    {
        double w1 = 0.0, w2 = 0.0;
    };

    static Kernel makeKernel (const Coefficients& coefficients) noexcept;
    void use (const Coefficients& designed, const Kernel& made) noexcept;
    void run (int start, int count, float* const* channels, int channelCount, const Kernel& k) noexcept;
    void runSegments (const Segment* segments, int numSegments, float* const* channels, int channelCount) noexcept;

    // The glide's chunks that start in one process, designed ahead.
    struct Ahead
    {
        static constexpr int maxChunks = 4;
        int numSamples = -1; // -1: none
        int chunks = 0;
        std::array<int, maxChunks> lengths {};
        std::array<Coefficients, maxChunks> coefficients {};
        std::array<Kernel, maxChunks> kernels {};
        std::array<Parameters, maxChunks> ends {}; // each chunk's settings, designed for
        Parameters current;
        int remaining = 0;
    };

    int numChannels = 1;
    int smoothingSamples = 0;
    // Glide samples not yet in a designed chunk, and samples left of the chunk in progress.
    int remaining = 0;
    int chunkLeft = 0;
    bool hasParameters = false;
    bool eightLanes = true;
    Parameters current;
    Parameters target;
    Coefficients coefficients;
    Kernel kernel = makeKernel ({});
    Ahead ahead;
    DesignSteps steps;
    std::array<State, maxChannels> states {};
};
