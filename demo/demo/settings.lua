-- The demo's settings: the defaults below, overridden by the keys of the table that
-- "demo-settings.lua" in the game's folder returns, when that file is there (run.sh
-- writes one for its options; players can write their own).
local settings = {}

local DEFAULTS = {
    renderer = "d3d9",      -- "d3d9" or "opengl"
    notebook = false,       -- OpenGL only: the forward renderer for slow machines
    width = 800,
    height = 600,
    shadows = true,
    ambientOcclusion = true,
    fog = true,
    particles = true,       -- the lamp's sparks and glow
    screenshot = nil,       -- a file name: save the frame drawn after screenshotFrames, then quit
    screenshotFrames = 30,
    fixedStep = nil,        -- seconds of animation per frame instead of the clock (for repeatable frames)
}

local FILE = "demo-settings.lua"

-- The type each key must have: its default's, or for the keys left out by default
-- (which a file may leave out too), the one given here.
local TYPES = { screenshot = "string", fixedStep = "number" }
for key, value in pairs(DEFAULTS) do
    TYPES[key] = type(value)
end

-- Returns the settings: the defaults with the file's keys over them. A file that does
-- not load, or a key that is unknown or of the wrong type, raises an error naming it.
function settings.load()
    local result = {}
    for key, value in pairs(DEFAULTS) do
        result[key] = value
    end
    local probe = io.open(FILE, "rb")
    if not probe then
        return result
    end
    probe:close()
    local chunk, message = loadfile(FILE)
    if not chunk then
        error(FILE .. ": " .. tostring(message), 0)
    end
    local given = chunk()
    if type(given) ~= "table" then
        error(FILE .. " must return a table of settings", 0)
    end
    for key, value in pairs(given) do
        if not TYPES[key] then
            error(string.format("%s: unknown setting '%s'", FILE, tostring(key)), 0)
        end
        if type(value) ~= TYPES[key] then
            error(string.format("%s: setting '%s' must be a %s", FILE, key, TYPES[key]), 0)
        end
        result[key] = value
    end
    if result.renderer ~= "d3d9" and result.renderer ~= "opengl" then
        error(FILE .. ": renderer must be \"d3d9\" or \"opengl\"", 0)
    end
    if result.screenshot and not result.fixedStep then
        result.fixedStep = 1 / 30
    end
    return result
end

return settings
