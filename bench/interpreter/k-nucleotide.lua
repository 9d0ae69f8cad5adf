-- Counts the pieces of k bases of a DNA sequence in tables keyed by the pieces: every
-- piece of one and two bases, sorted by frequency, and of every length from 3 to 18 (the
-- longer, the more of them are new strings and new keys). The sequence of n bases is
-- drawn from a linear congruential generator by weights and joined from lines of 60.
-- Given n; returns a checksum of the counts.
local n = ...

local sub, concat, format = string.sub, table.concat, string.format

local seed = 42
local bases = { "A", "C", "G", "T" }
local bounds = { 0.3029549426680, 0.5009432431601, 0.6984905497992, 1 }
local lines, line = {}, {}
for done = 0, n - 1, 60 do
    local length = math.min(60, n - done)
    for i = 1, length do
        seed = (seed * 3877 + 29573) % 139968
        local r, k = seed / 139968, 1
        while bounds[k] < r do
            k = k + 1
        end
        line[i] = bases[k]
    end
    lines[#lines + 1] = concat(line, "", 1, length)
end
local sequence = concat(lines)

local function countPieces(k)
    local counts = {}
    for i = 1, #sequence - k + 1 do
        local piece = sub(sequence, i, i + k - 1)
        counts[piece] = (counts[piece] or 0) + 1
    end
    return counts
end

local checksum = 0
for k = 1, 2 do
    local sorted = {}
    for piece, count in pairs(countPieces(k)) do
        sorted[#sorted + 1] = { piece = piece, count = count }
    end
    table.sort(sorted, function(a, b)
        return a.count > b.count or (a.count == b.count and a.piece < b.piece)
    end)
    for i, entry in ipairs(sorted) do
        local share = format("%s %.3f", entry.piece, 100 * entry.count / (#sequence - k + 1))
        checksum = checksum + i * #share + entry.count
    end
end
local wanted = "GGTATTTTAATTTATAGT"
for k = 3, #wanted do
    local counts = countPieces(k)
    local pieces = 0
    for _ in pairs(counts) do
        pieces = pieces + 1
    end
    checksum = checksum + (counts[sub(wanted, 1, k)] or 0) * k + pieces
end
return checksum
