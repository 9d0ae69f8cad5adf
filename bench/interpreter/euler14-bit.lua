-- The start below the limit with the longest Collatz sequence. The length of every
-- start's sequence is kept in one table indexed by the start, which grows by doubling
-- to the limit: a sequence is followed only until it falls below its start. Odd and
-- even are told apart by a bit operation. Given the limit; returns the best start times
-- a thousand plus its length.
local band = require("bit").band
local limit = ...

local lengths = { 1 }
local best, bestLength = 1, 1
for start = 2, limit - 1 do
    local value, steps = start, 0
    while value >= start do
        if band(value, 1) == 0 then
            value = value / 2
        else
            value = 3 * value + 1
        end
        steps = steps + 1
    end
    local length = steps + lengths[value]
    lengths[start] = length
    if length > bestLength then
        best, bestLength = start, length
    end
end
return best * 1000 + bestLength
