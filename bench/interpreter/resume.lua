-- The cost of one resume: one coroutine that only yields, resumed n times. Given n;
-- returns n.
local n = ...

local co = coroutine.create(function()
    while true do
        coroutine.yield()
    end
end)
local resume = coroutine.resume
for _ = 1, n do
    resume(co)
end
return n
