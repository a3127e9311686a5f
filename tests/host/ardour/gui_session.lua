-- For scripts/ardour-gui-screenshots.sh (run by ardour7-lua, Dummy backend): builds the
-- session that the Ardour GUI then opens for the screenshots. Three stereo tracks:
--   "LV2"          the LV2 build of Nuvarel at its defaults
--   "VST3"         the VST3 build at its defaults
--   "VST3 Expert"  the VST3 build with Expert Geometry on (its window opens with the panel)
-- Prints each plug-in's parameters, saves and quits.
--   arg[1] session folder (must not exist)   arg[2] session name
local dir, name = arg[1], arg[2]

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
local s = create_session(dir, name, 48000)
assert(s, "create_session failed")

local function add(trackName, kind)
  local tl = Session:new_audio_track(2, 2, nil, 1, trackName, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  local pl = ARDOUR.LuaAPI.new_plugin(Session, "Nuvarel", kind, "")
  assert(not pl:isnil(), "Nuvarel not found for " .. trackName)
  assert(tl:front():add_processor_by_index(pl, 0, nil, true), "add_processor failed")
  return pl
end

local function index(pl, label)
  local plug = pl:to_insert():plugin(0)
  local n = 0
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
      if plug:parameter_label(j) == label then return n end
      n = n + 1
    end
  end
  error("no parameter " .. label)
end

local lv2 = add("LV2", ARDOUR.PluginType.LV2)
local vst3 = add("VST3", ARDOUR.PluginType.VST3)
local expert = add("VST3 Expert", ARDOUR.PluginType.VST3)
assert(ARDOUR.LuaAPI.set_processor_param(expert, index(expert, "Expert Geometry"), 1.0))
ARDOUR.LuaAPI.usleep(1000000)

for _, e in ipairs({ { "LV2", lv2 }, { "VST3 Expert", expert } }) do
  local plug = e[2]:to_insert():plugin(0)
  for j = 0, plug:parameter_count() - 1 do
    if plug:parameter_is_control(j) and plug:parameter_is_input(j) then
      local ac = e[2]:to_automatable():automation_control(Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, j), false)
      if not ac:isnil() then
        print(string.format("PARAM %-12s %-16s %.6f", e[1], plug:parameter_label(j), ac:get_value()))
      end
    end
  end
end

Session:save_state("", false, false, false, false, false)
-- Drop every reference before closing (Ardour 7.3 frees the routes when it closes).
lv2, vst3, expert = nil, nil, nil
collectgarbage()
collectgarbage()
close_session()
quit()
