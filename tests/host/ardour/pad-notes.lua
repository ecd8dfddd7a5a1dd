ardour {
	["type"]    = "dsp",
	name        = "Vantor Pad Notes",
	category    = "Utility",
	license     = "MIT",
	author      = "Vantor",
	description = [[Plays MIDI notes 36 to 51 in turn at fixed session positions, for the host check]]
}

-- Notes sit at fixed sample positions so that the checker can render the very same events.
-- The positions assume a 48 kHz session; keep them in step with ArdourSessionCheck.cpp.
local first = 24000
local spacing = 96000
local length = 24000

function dsp_ioconfig ()
	return { { midi_in = 1, midi_out = 1, audio_in = 0, audio_out = 0 } }
end

function dsp_run (_, _, n_samples)
	assert (type (midiout) == "table")
	if not Session:transport_rolling () then return end

	local pos = Session:transport_sample ()
	local n = 1
	for i = 0, 15 do
		local on = first + i * spacing
		local off = on + length
		-- event times count from 1 within the cycle
		if on >= pos and on < pos + n_samples then
			midiout[n] = { time = on - pos + 1, data = { 0x90, 36 + i, 100 } }
			n = n + 1
		end
		if off >= pos and off < pos + n_samples then
			midiout[n] = { time = off - pos + 1, data = { 0x80, 36 + i, 0 } }
			n = n + 1
		end
	end
end
