-- A ring of coroutines handing a token round: each takes the token, counts it down and
-- yields it back to the loop, which resumes the next. Every step is a resume and a
-- yield. Given the ring's size and the token's start; returns the position where the
-- token reached 0.
local size, token = ...

local ring = {}
for i = 1, size do
    ring[i] = coroutine.create(function(t)
        while true do
            t = coroutine.yield(t - 1)
        end
    end)
end
local resume = coroutine.resume
local at = 1
while token > 0 do
    local _, t = resume(ring[at], token)
    token = t
    at = at == size and 1 or at + 1
end
return at
