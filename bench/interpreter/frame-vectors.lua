-- The vectors of a game's frames: every frame each entity's position is read back as a
-- new table of four numbers (as the engine hands vectors out) and kept until the next
-- frame replaces it, so a frame's worth of tables dies every frame. Given the frames and
-- the entities; returns the sum of the last positions' first numbers.
local frames, entities = ...

local function vec(x, y, z, w)
    return { x, y, z, w }
end
local positions = {}
for i = 1, entities do
    positions[i] = vec(i, 0, 0, 1)
end
for frame = 1, frames do
    for i = 1, entities do
        local p = positions[i]
        positions[i] = vec(p[1] + 0.5, p[2] + frame, p[3], 1)
    end
end
local sum = 0
for i = 1, entities do
    sum = sum + positions[i][1]
end
return sum
