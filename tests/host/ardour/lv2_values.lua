-- For scripts/ardour-lv2-check.sh (run by ardour7-lua, Dummy backend): adds the LV2 build of
-- Nuvarel to a track and reads Ardour's own controls of its parameters, the way the generic
-- view, the mixer strip and the automation lanes read them:
--   1. after the session has run a second, each control holds the plug-in's value;
--   2. the descriptors Ardour made: lists, toggles and whole numbers (the units are not
--      within reach of Ardour 7.3's Lua; nuvarel-lv2-check --ports checks they are declared);
--   3. a value set on Ardour's control reaches the plug-in and stays;
--   4. a mix changed from outside the host (an OSC message to the plug-in) moves Ardour's
--      control within a second.
-- Prints one "CHECK ok|FAIL what" line each and "RESULT pass|fail".
--   arg[1] session folder (must not exist)   arg[2] session name
--   arg[3] command that sends the OSC mix 0.25 ("" skips part 4)
local dir, name, oscCommand = arg[1], arg[2], arg[3] or ""

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")

local failed = 0
local function check(ok, what)
  print(string.format("CHECK %s %s", ok and "ok  " or "FAIL", what))
  if not ok then failed = failed + 1 end
end
local function near(a, b) return math.abs(a - b) <= 1e-4 * math.max(1, math.abs(b)) end

local tl = Session:new_audio_track(2, 2, nil, 1, "Room", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local track = tl:front()
local pl = ARDOUR.LuaAPI.new_plugin(Session, "Nuvarel", ARDOUR.PluginType.LV2, "")
assert(not pl:isnil(), "Nuvarel LV2 not found (LV2_PATH)")
assert(track:add_processor_by_index(pl, 0, nil, true), "add_processor failed")
ARDOUR.LuaAPI.usleep(1000000)

-- Ardour's control of each parameter, by the name the host shows.
local plug = pl:to_insert():plugin(0)
local controls = {}
for j = 0, plug:parameter_count() - 1 do
  if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
    local ac = pl:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, j), false)
    if not ac:isnil() then controls[plug:parameter_label(j)] = { port = j, control = ac } end
  end
end
local properties = 0
for p in pl:to_automatable():all_automatable_params():iter() do
  if p:type() == ARDOUR.AutomationType.PluginPropertyAutomation then properties = properties + 1 end
end
check(properties == 0, "no property controls beside the ports (" .. properties .. ")")

-- 1. The plug-in's values, held by the controls a second after it was added.
local expected = {
  { "Distance", 8.0 }, { "Dry/Wet", 0.35 }, { "Size", 1.0 }, { "Damping", 1.0 },
  { "Order", 8 }, { "High Cut", 20000 }, { "Length", 10.0 }, { "Output Gain", 0.0 },
  { "Preset", 0 }, { "Perspective", 0 }, { "Mic Pair", 0 },
}
for _, e in ipairs(expected) do
  local c = controls[e[1]]
  local v = c and c.control:get_value() or -1
  print(string.format("VALUE %-12s %.6f", e[1], v))
  check(c ~= nil and near(v, e[2]), string.format("%s reads %g", e[1], e[2]))
end

-- 2. What the generic view and the lanes are built from.
local function descriptor(label)
  local c = controls[label]
  return c and c.control:desc() or nil
end
local preset, perspective, micPair, order = descriptor("Preset"), descriptor("Perspective"), descriptor("Mic Pair"), descriptor("Order")
check(preset ~= nil and preset.enumeration and preset.upper == 9, "Preset is a list of 10")
check(perspective ~= nil and perspective.enumeration, "Perspective is a list")
check(micPair ~= nil and micPair.toggled, "Mic Pair is a toggle")
check(order ~= nil and order.integer_step and not order.toggled, "Order takes whole numbers")

-- 3. Host -> plug-in: a value set on Ardour's control stays there (the plug-in does not answer
-- with another value).
controls["Distance"].control:set_value(12.5, PBD.GroupControlDisposition.NoGroup)
ARDOUR.LuaAPI.usleep(300000)
check(near(controls["Distance"].control:get_value(), 12.5), "Distance set to 12.5 in Ardour stays 12.5")

-- 4. Plug-in -> host: the mix changed by OSC; Ardour's control follows.
if oscCommand ~= "" then
  local mix = controls["Dry/Wet"].control
  local waited, got = 0, mix:get_value()
  os.execute(oscCommand)
  while waited < 1000 and not near(got, 0.25) do
    ARDOUR.LuaAPI.usleep(20000)
    waited = waited + 20
    got = mix:get_value()
  end
  print(string.format("VALUE Dry/Wet after OSC %.6f, after %d ms", got, waited))
  check(near(got, 0.25), "an OSC mix of 0.25 reaches Ardour's Dry/Wet within a second")
else
  print("SKIP the OSC part: no sender")
end

print(failed == 0 and "RESULT pass" or "RESULT fail")
Session:save_state("", false, false, false, false, false)
-- Ardour 7.3 frees the routes when it closes the session; a Lua reference still held then is
-- freed again when the interpreter ends, a use after free that killed the process now and
-- then. So every reference goes first.
tl, track, pl, plug, controls = nil, nil, nil, nil, {}
collectgarbage()
collectgarbage()
close_session()
quit()
