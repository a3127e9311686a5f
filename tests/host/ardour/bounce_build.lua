-- Builds the session for scripts/ardour-bounce-check.sh (run by ardour7-lua, Dummy backend):
-- a stereo track "Impulse" (its region is added to the saved XML afterwards by the shell
-- script), Nuvarel on it with the Concert Hall preset, fully wet, and optionally a Damping
-- automation lane with a tiny step at 0.3 s. Saves and quits.
--   arg[1] session folder (must not exist)   arg[2] session name   arg[3] sample rate
--   arg[4] "auto" for the Damping lane, anything else for none
--   arg[5] buffer size (Dummy backend period)
local dir, name = arg[1], arg[2]
local rate = tonumber(arg[3] or "48000")
local automate = arg[4] == "auto"
local period = tonumber(arg[5] or "1024")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_buffer_size(period)
local s = create_session(dir, name, rate)
assert(s, "create_session failed")

local tl = Session:new_audio_track(2, 2, nil, 1, "Impulse", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tl:front()
assert(not track:isnil(), "no track")

local pl = ARDOUR.LuaAPI.new_plugin(Session, "Nuvarel", ARDOUR.PluginType.VST3, "")
assert(not pl:isnil(), "Nuvarel VST3 not found (was the bundle scanned?)")
assert(track:add_processor_by_index(pl, 0, nil, true), "add_processor failed")

-- Parameters: print the list with the indices the LuaAPI uses (control inputs only).
local plug = pl:to_insert():plugin(0)
local idx = {}
local n = 0
for j = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
    idx[plug:parameter_label(j)] = n
    print(string.format("PARAM %2d %-16s %.6f", n, plug:parameter_label(j), ARDOUR.LuaAPI.get_processor_param(pl, n, true)))
    n = n + 1
  end
end
assert(idx["Preset"] and idx["Dry/Wet"] and idx["Damping"], "parameter names changed")
assert(n == plug:parameter_count(), "some parameter is not a control input: indices differ")

-- Preset is a 10-way choice: Concert Hall is index 2 -> normalised 2/9.
assert(ARDOUR.LuaAPI.set_processor_param(pl, idx["Preset"], 2 / 9))
assert(ARDOUR.LuaAPI.set_processor_param(pl, idx["Dry/Wet"], 1.0))

if automate then
  local al, cl, pd = ARDOUR.LuaAPI.plugin_automation(pl, idx["Damping"])
  assert(not al:isnil(), "no Damping automation list")
  local v0 = ARDOUR.LuaAPI.get_processor_param(pl, idx["Damping"], true)
  local v1 = v0 + 0.001                       -- the tiny step
  local step = math.floor(0.3 * rate)
  cl:add(Temporal.timepos_t(0), v0, false, false)
  cl:add(Temporal.timepos_t(step - 1), v0, false, false)
  cl:add(Temporal.timepos_t(step), v1, false, false)
  cl:add(Temporal.timepos_t(10 * rate), v1, false, false)
  -- PluginAutomation takes the plug-in's own parameter index; for Nuvarel every parameter is
  -- a control input, so it equals the LuaAPI index (checked above by the count).
  local ac = pl:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, idx["Damping"]), false)
  assert(not ac:isnil(), "no Damping automation control")
  ac:set_automation_state(ARDOUR.AutoState.Play)
  print(string.format("AUTOMATION Damping %.6f -> %.6f at sample %d", v0, v1, step))
end

Session:save_state("", false, false, false, false, false)
print("SAVED " .. dir .. "/" .. name .. ".ardour")
-- Ardour 7.3 frees the routes when it closes the session; a Lua reference still held then is
-- freed again when the interpreter ends, a use after free that killed the process now and
-- then. So every reference goes first.
tl, track, pl, plug = nil, nil, nil, nil
collectgarbage()
collectgarbage()
close_session()
quit()
