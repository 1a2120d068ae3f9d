-- MAME autoboot script of the song board test: taps the sound CPU's writes
-- to the YM2151 and the OKI (0xF000-0xF002) and to the driver's tick mark
-- (0xD013), each with its time, and plays the 68000's part: at each time of
-- SONG_COMMANDS ("0.5:81,3:01", seconds and a hexadecimal byte) it writes
-- the byte to the sound latch. The log, TAP_LOG, is written when the run
-- stops, its last line "end".
local sound = manager.machine.devices[":audiocpu"].spaces["program"]
local main = manager.machine.devices[":maincpu"].spaces["program"]
local lines = {}
local function tap(offset, data)
  lines[#lines + 1] = string.format("%.9f %04X %02X", manager.machine.time:as_double(), offset, data)
  return data
end
chips_tap = sound:install_write_tap(0xF000, 0xF002, "chips", function(offset, data, mask) return tap(offset, data) end)
mark_tap = sound:install_write_tap(0xD013, 0xD013, "mark", function(offset, data, mask) return tap(offset, data) end)
local commands = {}
for time, value in string.gmatch(os.getenv("SONG_COMMANDS") or "", "([%d.]+):(%x+)") do
  commands[#commands + 1] = {tonumber(time), tonumber(value, 16)}
end
local next_command = 1
emu.register_periodic(function()
  local now = manager.machine.time:as_double()
  while next_command <= #commands and commands[next_command][1] <= now do
    main:write_u8(0x800181, commands[next_command][2])
    lines[#lines + 1] = string.format("%.9f LATCH %02X", now, commands[next_command][2])
    next_command = next_command + 1
  end
end)
emu.register_stop(function()
  local log = io.open(os.getenv("TAP_LOG"), "w")
  log:write(table.concat(lines, "\n"), "\nend\n")
  log:close()
end)
