-- Binary trees of new tables, built and walked: one tree deeper than the deepest built
-- and dropped, one of the deepest depth kept to the end, and between them many smaller
-- trees of every other depth from 4 up. Every node is a new table, as the engine's
-- vectors are; nearly all of them die young. Given the deepest depth; returns the
-- number of nodes walked.
local deepest = ...

local function build(depth)
    if depth == 0 then
        return {}
    end
    depth = depth - 1
    return { build(depth), build(depth) }
end

local function count(tree)
    if tree[1] then
        return 1 + count(tree[1]) + count(tree[2])
    end
    return 1
end

local nodes = count(build(deepest + 1))
local kept = build(deepest)
for depth = 4, deepest, 2 do
    for _ = 1, 2 ^ (deepest - depth + 4) do
        nodes = nodes + count(build(depth))
    end
end
return nodes + count(kept)
