-- Three DNA sequences in lines of 60 bases, as a FASTA file holds them: a repeat of 287
-- bases copied round to 2n bases, then 3n and 5n bases drawn from the generator by
-- weights over 15 and 4 codes. Every line is a new string, and the whole text is joined
-- into one at the end. Given n; returns the text's length times a thousand plus the
-- sum of the lines' first bytes, modulo a thousand.
local n = ...

local concat, byte = table.concat, string.byte
local WIDTH = 60

-- The generator of the benchmark: a linear congruential one, scaled to [0, limit).
local seed = 42
local function random(limit)
    seed = (seed * 3877 + 29573) % 139968
    return limit * seed / 139968
end

local codes = "ACGTBDHKMNRSVWY"
local lines = {}
local line = {}

local function addLine(length)
    lines[#lines + 1] = concat(line, "", 1, length)
end

local function repeatSequence(unit, count)
    local at = 1
    for done = 0, count - 1, WIDTH do
        local length = math.min(WIDTH, count - done)
        for i = 1, length do
            line[i] = unit[at]
            at = at == #unit and 1 or at + 1
        end
        addLine(length)
    end
end

-- weights: the chance of each code, in the order of codes.
local function randomSequence(weights, count)
    local bounds, letters, total = {}, {}, 0
    for i = 1, #weights do
        total = total + weights[i]
        bounds[i], letters[i] = total, codes:sub(i, i)
    end
    for done = 0, count - 1, WIDTH do
        local length = math.min(WIDTH, count - done)
        for i = 1, length do
            local r = random(1)
            local k = 1
            while bounds[k] < r and k < #bounds do
                k = k + 1
            end
            line[i] = letters[k]
        end
        addLine(length)
    end
end

local unit = {}
for i = 1, 287 do
    local k = 1 + math.floor(random(4))
    unit[i] = codes:sub(k, k)
end

lines[#lines + 1] = ">ONE repeat"
repeatSequence(unit, 2 * n)
lines[#lines + 1] = ">TWO fifteen codes"
randomSequence({ 0.27, 0.12, 0.12, 0.27, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02, 0.02 }, 3 * n)
lines[#lines + 1] = ">THREE four codes"
randomSequence({ 0.3029549426680, 0.1979883004921, 0.1975473066391, 0.3015094502008 }, 5 * n)

local firsts = 0
for i = 1, #lines do
    firsts = firsts + byte(lines[i], 1)
end
local text = concat(lines, "\n")
return #text * 1000 + firsts % 1000
