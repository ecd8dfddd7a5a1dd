/*
 * Synthesises sixteen drum sounds from sines, square waves and noise, without any recorded
 * material. Each sound is a function of time that render calls once per sample, and the oscillator
 * phases, filters and noise it needs live inside that function, so they carry over from one call
 * to the next. The kit is then built one sound at a time: set to a peak level, cut where it has
 * died away, and given the next free note. Noise seeds are fixed, which makes the output
 * repeatable.
 */
#include "tools/DrumSynth.h"

#include <cmath>
#include <functional>

namespace
{
constexpr double fs = DrumSynth::sampleRate;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A state-variable filter for shaping noise and metal.
struct Svf
{
    enum Mode { lowPass, bandPass, highPass };

    Svf (Mode m, double cutoff, double q) : mode (m)
    {
        // The tangent warps the cutoff so that the digital filter meets it exactly. It grows
        // without bound towards half the sample rate, hence the cap at 23520 Hz.
        g = std::tan (juce::MathConstants<double>::pi * std::min (cutoff, 0.49 * fs) / fs);
        k = 1.0 / q;
    }

    // Advances the filter by one sample, solving both integrators together and keeping their
    // states for the next call. Samples must therefore arrive in order, and each signal needs its
    // own Svf.
    double process (double x)
    {
        const double v3 = x - ic2;
        const double v1 = (ic1 + g * v3) / (1.0 + g * (g + k));
        const double v2 = ic2 + g * v1;
        ic1 = 2.0 * v1 - ic1;
        ic2 = 2.0 * v2 - ic2;
        switch (mode)
        {
            case lowPass: return v2;
            case bandPass: return v1;
            case highPass: return x - k * v1 - v2;
        }
        return v2;
    }

    Mode mode;
    double g, k, ic1 = 0.0, ic2 = 0.0;
};

struct Noise
{
    explicit Noise (juce::int64 seed) : random (seed) {}
    double next() { return random.nextDouble() * 2.0 - 1.0; }
    juce::Random random;
};

double expDecay (double t, double seconds) { return std::exp (-t / seconds); }

// Runs voice over the whole of one channel, then over the next with t back at 0. State captured by
// the voice is not reset in between, which is why the stereo sounds keep separate filters for each
// channel.
juce::AudioBuffer<float> render (double seconds, int channels, const std::function<double (int channel, double t)>& voice)
{
    const int frames = (int) (seconds * fs);
    juce::AudioBuffer<float> b (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            b.setSample (c, i, (float) voice (c, i / fs));
    return b;
}

// One gain for all channels keeps the stereo balance. A silent buffer is left as it is, which
// avoids a division by zero.
void normalise (juce::AudioBuffer<float>& b, float peak)
{
    const auto m = b.getMagnitude (0, b.getNumSamples());
    if (m > 0.0f)
        b.applyGain (peak / m);
}

// A pitched drum: a sine whose pitch falls from start to end, with an attack click.
juce::AudioBuffer<float> tom (double startHz, double endHz, double sweep, double decay, double click)
{
    double phase = 0.0;
    Noise noise (7);
    return render (decay * 8.0, 1, [=] (int, double t) mutable {
        const double f = endHz + (startHz - endHz) * std::exp (-t / sweep);
        // Phase is summed step by step because the frequency moves; multiplying a changing f by t
        // would give the wrong pitch. The low tom starts at 130 Hz and is near 105 Hz after 50 ms.
        phase += twoPi * f / fs;
        return std::sin (phase) * expDecay (t, decay) + click * noise.next() * expDecay (t, 0.0015);
    });
}

juce::AudioBuffer<float> kick()
{
    double phase = 0.0;
    // At 1.6 s the body has decayed for only five time constants, so the sound ends above the -70
    // dB cut and the fade in trimToDecay is what brings it to zero.
    return render (1.6, 1, [=] (int, double t) mutable {
        const double f = 49.0 + 110.0 * std::exp (-t / 0.035);
        phase += twoPi * f / fs;
        const double body = std::sin (phase) * expDecay (t, 0.32);
        const double beater = std::sin (twoPi * 1800.0 * t) * expDecay (t, 0.002) * 0.3;
        return std::tanh (1.6 * (body + beater)); // a little of the circuit's soft clipping
    });
}

juce::AudioBuffer<float> snare (double toneDecay, double noiseDecay, double snappy)
{
    Noise noise (11);
    Svf hp (Svf::highPass, 1800.0, 0.7), lp (Svf::lowPass, 11000.0, 0.7);
    return render (0.8, 1, [=] (int, double t) mutable {
        const double tone = 0.55 * std::sin (twoPi * 185.0 * t) + 0.35 * std::sin (twoPi * 330.0 * t);
        const double n = lp.process (hp.process (noise.next()));
        return tone * expDecay (t, toneDecay) + snappy * n * expDecay (t, noiseDecay);
    });
}

juce::AudioBuffer<float> clap()
{
    Noise left (21), right (22);
    Svf bl (Svf::bandPass, 1100.0, 1.4), br (Svf::bandPass, 1150.0, 1.4);
    return render (0.7, 2, [=] (int c, double t) mutable {
        // Three quick slaps, then the reverberant tail.
        double env = 0.0;
        for (int k = 0; k < 3; ++k)
        {
            // Slaps start at 0, 11 and 22 ms, and each has fallen to about 0.026 when the next
            // begins. The tail enters at 33 ms with a level of 0.75.
            const double s = t - k * 0.011;
            if (s >= 0.0 && s < 0.011)
                env = std::max (env, expDecay (s, 0.003));
        }
        if (t >= 0.033)
            env = std::max (env, 0.75 * expDecay (t - 0.033, 0.11));
        const double n = c == 0 ? bl.process (left.next()) : br.process (right.next());
        return n * env;
    });
}

// Six square waves at inharmonic ratios: the metallic source of hats, cymbal and cowbell.
double metal (double t, double scale)
{
    static constexpr double freqs[] = { 205.3, 304.4, 369.6, 522.7, 540.0, 800.0 };
    double sum = 0.0;
    for (auto f : freqs)
        sum += std::sin (twoPi * f * scale * t) >= 0.0 ? 1.0 : -1.0;
    // Each square adds 1 or -1, so the result moves between -1 and 1 in steps of one third.
    return sum / 6.0;
}

juce::AudioBuffer<float> hat (double decay, double length, double detune)
{
    Svf bp1 (Svf::bandPass, 8000.0, 1.2), bp2 (Svf::bandPass, 8200.0, 1.2), hp1 (Svf::highPass, 6500.0, 0.7), hp2 (Svf::highPass, 6500.0, 0.7);
    return render (length, 2, [=] (int c, double t) mutable {
        // Only the right channel is detuned, for width: 0.003 moves the 800 Hz square to 802.4 Hz.
        const double m = metal (t, c == 0 ? 1.0 : 1.0 + detune);
        const double v = c == 0 ? hp1.process (bp1.process (m)) : hp2.process (bp2.process (m));
        return v * expDecay (t, decay);
    });
}

juce::AudioBuffer<float> cymbal()
{
    Svf bp1 (Svf::bandPass, 6000.0, 0.9), bp2 (Svf::bandPass, 6300.0, 0.9), hp1 (Svf::highPass, 3500.0, 0.7), hp2 (Svf::highPass, 3500.0, 0.7);
    return render (4.0, 2, [=] (int c, double t) mutable {
        const double m = metal (t, c == 0 ? 1.0 : 1.004);
        const double v = c == 0 ? hp1.process (bp1.process (m)) : hp2.process (bp2.process (m));
        return v * (0.6 * expDecay (t, 0.09) + 0.4 * expDecay (t, 0.45));
    });
}

juce::AudioBuffer<float> cowbell()
{
    Svf bp (Svf::bandPass, 2600.0, 2.5);
    return render (1.0, 1, [=] (int, double t) mutable {
        // Two squares of its own, at the two highest frequencies metal uses, add up to -1, 0 or 1.
        const double sq = (std::sin (twoPi * 540.0 * t) >= 0 ? 0.5 : -0.5) + (std::sin (twoPi * 800.0 * t) >= 0 ? 0.5 : -0.5);
        return bp.process (sq) * (0.7 * expDecay (t, 0.012) + 0.3 * expDecay (t, 0.12));
    });
}

juce::AudioBuffer<float> rimShot()
{
    Svf hp (Svf::highPass, 600.0, 0.8);
    return render (0.2, 1, [=] (int, double t) mutable {
        const double v = 0.6 * std::sin (twoPi * 1700.0 * t) + 0.5 * std::sin (twoPi * 455.0 * t);
        return hp.process (v) * expDecay (t, 0.008);
    });
}

juce::AudioBuffer<float> clave()
{
    return render (0.3, 1, [] (int, double t) { return std::sin (twoPi * 2500.0 * t) * expDecay (t, 0.02); });
}

juce::AudioBuffer<float> maracas()
{
    Noise noise (31);
    Svf hp (Svf::highPass, 5000.0, 0.7);
    return render (0.3, 1, [=] (int, double t) mutable {
        const double attack = std::min (1.0, t / 0.004);
        return hp.process (noise.next()) * attack * expDecay (t, 0.025);
    });
}
} // namespace

void DrumSynth::trimToDecay (juce::AudioBuffer<float>& audio)
{
    // The threshold follows the sound's own peak: at a peak of 0.95 it is about 0.0003. The search
    // below runs backwards in each channel and keeps the latest end, so no channel is cut while
    // another still sounds.
    const float floor = juce::Decibels::decibelsToGain (-70.0f) * juce::jmax (1e-9f, audio.getMagnitude (0, audio.getNumSamples()));
    int end = 0;
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = audio.getNumSamples(); --i >= 0;)
            if (std::abs (audio.getSample (c, i)) > floor)
            {
                end = std::max (end, i + 1);
                break;
            }
    // At most 96 samples, with gains from 95/95 down to 0, so the last sample is exactly zero.
    // Silence gives an end of 0: no fade runs and one sample remains.
    const int fade = std::min (end, (int) (0.002 * sampleRate));
    audio.setSize (audio.getNumChannels(), std::max (1, end), true, false, false);
    for (int j = 0; j < fade; ++j)
    {
        const float gain = fade > 1 ? (float) (fade - 1 - j) / (float) (fade - 1) : 0.0f;
        for (int c = 0; c < audio.getNumChannels(); ++c)
            audio.setSample (c, end - fade + j, audio.getSample (c, end - fade + j) * gain);
    }
}

std::vector<DrumSynth::Sound> DrumSynth::renderKit()
{
    std::vector<Sound> kit;
    // Note and pad index both come from the number of sounds already in the kit, so the order of
    // the calls below is the mapping. Inserting or moving one shifts the notes after it and can
    // break a chokedBy index.
    auto add = [&kit] (const char* name, juce::AudioBuffer<float> audio, float peak, int chokedBy = -1) {
        normalise (audio, peak);
        trimToDecay (audio);
        kit.push_back ({ name, 36 + (int) kit.size(), chokedBy, std::move (audio) });
    };

    add ("Kick", kick(), 0.95f);
    add ("Rim Shot", rimShot(), 0.7f);
    add ("Snare", snare (0.045, 0.09, 0.8), 0.9f);
    add ("Clap", clap(), 0.85f);
    add ("Snare Snappy", snare (0.03, 0.16, 1.3), 0.9f);
    add ("Low Tom", tom (130.0, 90.0, 0.05, 0.16, 0.15), 0.9f);
    add ("Closed Hat", hat (0.022, 0.4, 0.003), 0.7f);
    add ("Mid Tom", tom (180.0, 130.0, 0.05, 0.14, 0.15), 0.9f);
    add ("Maracas", maracas(), 0.6f);
    add ("High Tom", tom (260.0, 190.0, 0.05, 0.12, 0.15), 0.9f);
    // 6 is the index of Closed Hat, counted from 0, so note 42 silences this sound on note 46.
    add ("Open Hat", hat (0.22, 2.0, 0.003), 0.7f, 6);
    add ("Low Conga", tom (240.0, 200.0, 0.02, 0.08, 0.05), 0.85f);
    add ("High Conga", tom (350.0, 300.0, 0.02, 0.06, 0.05), 0.85f);
    add ("Cymbal", cymbal(), 0.7f);
    add ("Cowbell", cowbell(), 0.75f);
    add ("Clave", clave(), 0.7f);
    return kit;
}
