-- A cube of n by n by n numbers kept flat in one table, made afresh in every pass: filled
-- in order, so that the table grows by doubling to n^3 slots, then summed twice, once
-- in order and once with the widest stride innermost. Given n and the passes; returns
-- the sum.
local n, passes = ...

-- Sums the cube with the steps between slots of the outer, middle and inner loops.
local function sum(cube, outer, middle, inner)
    local total = 0
    for a = 0, n - 1 do
        for b = 0, n - 1 do
            local at = a * outer + b * middle + 1
            for c = 0, n - 1 do
                total = total + cube[at + c * inner]
            end
        end
    end
    return total
end

local total = 0
for pass = 1, passes do
    local cube, count = {}, 0
    for z = 0, n - 1 do
        for y = 0, n - 1 do
            for x = 0, n - 1 do
                count = count + 1
                cube[count] = x + y + z + pass
            end
        end
    end
    total = total + sum(cube, n * n, n, 1) + sum(cube, 1, n, n * n)
end
return total
