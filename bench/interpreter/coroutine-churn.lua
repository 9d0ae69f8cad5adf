-- Short-lived coroutines, as a game starts one for a timer or an animation: each is
-- made, resumed until it ends (one yield on the way) and dropped, so every one is a
-- new thread with its own stack for the collector. Given the count; returns the sum of
-- what they returned.
local n = ...

local create, resume, yield = coroutine.create, coroutine.resume, coroutine.yield
local function body(a)
    local b = yield(a + 1)
    return a + b
end
local sum = 0
for i = 1, n do
    local co = create(body)
    local _, x = resume(co, i)
    local _, y = resume(co, x)
    sum = sum + y
end
return sum
