-- Loads the session made by bounce_build.lua (+ bounce_session.py inject) with the Dummy
-- backend and carries out a plan of steps, each "op:value", comma-separated:
--   idle:S      let the engine run S seconds, transport stopped (the plug-in keeps running)
--   roll:S      roll the transport S seconds from 0, stop, locate back to 0
--   export:L    export the range [0, export seconds) of the master bus to OUT/L.wav
--               (32-bit float WAV, preset "nuvarel-float", not realtime)
--   arg[1] session folder  arg[2] session name  arg[3] output folder
--   arg[4] export seconds  arg[5] plan  arg[6] buffer size
local dir, name, out = arg[1], arg[2], arg[3]
local seconds = tonumber(arg[4])
local plan = arg[5]
local period = tonumber(arg[6] or "1024")
local PRESET = "6f3c1e52-0b7a-4d8e-9a55-4e7675766172"

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no Dummy backend")
backend:set_buffer_size(period)
local s = load_session(dir, name)
assert(s, "load_session failed")
local rate = Session:nominal_sample_rate()
print(string.format("SESSION rate %d, period %d", rate, Session:get_block_size()))

-- The session must hold what the build made: the region and Nuvarel.
local track = Session:route_by_name("Impulse"):to_track()
assert(not track:isnil(), "no Impulse track")
assert(track:playlist():n_regions() == 1, "the impulse region did not load")
assert(not track:nth_plugin(0):isnil(), "Nuvarel did not load")

local function wait_stopped()
  for _ = 1, 500 do
    if not Session:transport_rolling() then return end
    sleep(0.01)
  end
end

for step in string.gmatch(plan, "[^,]+") do
  local op, val = string.match(step, "^(%a+):(.+)$")
  if op == "idle" then
    sleep(tonumber(val))
  elseif op == "roll" then
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    sleep(0.2)
    Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
    sleep(tonumber(val))
    Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
    wait_stopped()
    Session:request_locate(0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
    sleep(0.2)
  elseif op == "export" then
    local e = Session:simple_export()
    assert(e:set_preset(PRESET), "export preset nuvarel-float not found")
    e:set_folder(out)
    e:set_name(val)
    e:set_range(0, math.floor(seconds * rate))
    assert(e:run_export(), "export failed")
    print(string.format("EXPORTED %s/%s.wav", out, val))
  else
    error("unknown plan step " .. step)
  end
end

-- Ardour 7.3 frees the routes when it closes the session; a Lua reference still held then is
-- freed again when the interpreter ends, a use after free that killed the process now and
-- then. So every reference goes first.
track = nil
collectgarbage()
collectgarbage()
close_session()
quit()
