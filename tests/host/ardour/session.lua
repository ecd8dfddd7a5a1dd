-- Runs in the host's headless Lua session tool with its dummy backend.
--   VANTOR_SESSION_MODE  "create": new session, a MIDI track with the plug-in, pad settings changed,
--                        export, save;  "reopen": load that session, read the settings back, export again
--   VANTOR_SESSION_DIR   the session folder (its name is the session's name)
--   VANTOR_EXPORT_DIR    where the export goes
-- Progress lines start with "ardour-check:"; a failed check ends the run with status 1.

local mode = os.getenv ("VANTOR_SESSION_MODE")
local sessionDir = os.getenv ("VANTOR_SESSION_DIR")
local exportDir = os.getenv ("VANTOR_EXPORT_DIR")
local sessionName = "vantor-check"
local sampleRate = 48000
local exportSeconds = 33
local presetId = "6a1f3c52-9d0e-4b7a-8e21-5c4d3b2a1f02"

-- The pad settings changed before saving, as plug-in parameters (normalised values):
-- pad 5 at -12 dB (range -60..+6 dB) and pad 12 panned hard left (range -50..50).
local changes = {
	{ label = "5: Volume", value = (60 - 12) / 66 },
	{ label = "12: Pan", value = 0.0 },
}

local function say (...)
	print ("ardour-check:", ...)
	io.stdout:flush ()
end

local function fail (...)
	say ("FAILED", ...)
	os.exit (1)
end

local function check (condition, ...)
	if not condition then fail (...) end
end

local function findPlugin ()
	for info in ARDOUR.LuaAPI.list_plugins ():iter () do
		if info.type == ARDOUR.PluginType.VST3 and info.name == "Vantor" then return info end
	end
	return nil
end

local function findTrack ()
	for route in Session:get_routes ():iter () do
		if route:name () == "Drums" then return route end
	end
	return nil
end

-- The index that set_processor_param takes for the plug-in's control input with this label.
local function controlIndex (insert, label)
	local plugin = insert:to_insert ():plugin (0)
	local control = 0
	for i = 0, plugin:parameter_count () - 1 do
		local port = plugin:nth_parameter (i)
		if plugin:parameter_is_input (port) and plugin:parameter_is_control (port) then
			if plugin:parameter_label (port) == label then return control end
			control = control + 1
		end
	end
	return nil
end

local function export (track)
	local exporter = Session:simple_export ()
	check (exporter:set_preset (presetId), "the export preset is missing")
	exporter:set_folder (exportDir)
	exporter:set_name ("vantor")
	exporter:set_range (0, exportSeconds * sampleRate)
	check (exporter:check_outputs (), "the master bus has no outputs to export")
	say ("export started")
	check (exporter:run_export (), "the export failed")
	say ("export finished")
end

local backend = AudioEngine:set_backend ("None (Dummy)", "", "")
check (backend ~= nil, "no dummy backend")
backend:set_device_name ("Silence")

if mode == "create" then
	check (create_session (sessionDir, sessionName, sampleRate), "cannot create the session in " .. sessionDir)
	say ("session created")

	local info = findPlugin ()
	check (info, "the VST3 scan did not find Vantor")
	say ("found", info.name, info.unique_id, info.path)

	local tracks = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
	                                       ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2),
	                                       true, info, nil, nil, 1, "Drums",
	                                       ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	check (tracks:size () == 1, "no MIDI track with Vantor")
	local track = tracks:front ()
	check (not track:the_instrument ():isnil (), "the track has no instrument")

	local notes = ARDOUR.LuaAPI.new_luaproc (Session, "Vantor Pad Notes")
	check (not notes:isnil (), "the note script is missing")
	check (track:add_processor_by_index (notes, 0, nil, true) == 0, "cannot add the note script")
	say ("track added")

	local instrument = track:the_instrument ()
	for _, change in ipairs (changes) do
		local index = controlIndex (instrument, change.label)
		check (index, "no parameter " .. change.label)
		check (ARDOUR.LuaAPI.set_processor_param (instrument, index, change.value), "cannot set " .. change.label)
		say ("set", change.label, change.value)
	end

	export (track)
	check (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	say ("session saved")
elseif mode == "reopen" then
	check (load_session (sessionDir, sessionName), "cannot reopen the session in " .. sessionDir)
	say ("session reopened")

	local track = findTrack ()
	check (track, "the track is gone")
	local instrument = track:the_instrument ()
	check (not instrument:isnil (), "the track lost its instrument")
	check (instrument:display_name () == "Vantor", "the instrument is " .. instrument:display_name ())

	for _, change in ipairs (changes) do
		local index = controlIndex (instrument, change.label)
		check (index, "no parameter " .. change.label)
		local value = ARDOUR.LuaAPI.get_processor_param (instrument, index)
		say ("read", change.label, value)
		check (math.abs (value - change.value) < 1.0e-4, change.label .. " came back as " .. tostring (value))
	end

	export (track)
else
	fail ("unknown mode", tostring (mode))
end

close_session ()
say ("done")
