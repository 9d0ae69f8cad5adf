-- A ray tracer: a pyramid of spheres nested in bounding spheres, levels deep, drawn at
-- size by size pixels with samples by samples rays each and a shadow ray for every hit.
-- Every vector is a new table of three numbers. Given levels, size and samples; returns
-- the sum of the pixels' grey levels.
local levels, size, samples = ...

local sqrt, floor, huge = math.sqrt, math.floor, math.huge
local EPSILON = 1.4901161193847656e-08 -- the square root of the doubles' epsilon

local function add(a, b)
    return { a[1] + b[1], a[2] + b[2], a[3] + b[3] }
end
local function subtract(a, b)
    return { a[1] - b[1], a[2] - b[2], a[3] - b[3] }
end
local function scale(s, a)
    return { s * a[1], s * a[2], s * a[3] }
end
local function dot(a, b)
    return a[1] * b[1] + a[2] * b[2] + a[3] * b[3]
end
local function unit(a)
    return scale(1 / sqrt(dot(a, a)), a)
end

-- The distance along the ray to the sphere, or huge when it misses.
local function toSphere(origin, direction, center, radius)
    local v = subtract(center, origin)
    local b = dot(v, direction)
    local discriminant = b * b - dot(v, v) + radius * radius
    if discriminant < 0 then
        return huge
    end
    local d = sqrt(discriminant)
    local far = b + d
    if far < 0 then
        return huge
    end
    local near = b - d
    return near > 0 and near or far
end

-- The nearest hit closer than distance, and the normal there.
local function intersect(origin, direction, scene, distance, normal)
    local hit = toSphere(origin, direction, scene.center, scene.radius)
    if hit >= distance then
        return distance, normal
    end
    local children = scene.children
    if not children then
        return hit, unit(subtract(add(origin, scale(hit, direction)), scene.center))
    end
    for i = 1, #children do
        distance, normal = intersect(origin, direction, children[i], distance, normal)
    end
    return distance, normal
end

local function trace(light, origin, direction, scene)
    local distance, normal = intersect(origin, direction, scene, huge, nil)
    if distance == huge then
        return 0
    end
    local facing = dot(normal, light)
    if facing >= 0 then
        return 0
    end
    local point = add(add(origin, scale(distance, direction)), scale(EPSILON, normal))
    local shadowed = intersect(point, scale(-1, light), scene, huge, nil)
    return shadowed < huge and 0 or -facing
end

local function create(level, center, radius)
    local sphere = { center = center, radius = radius }
    if level == 1 then
        return sphere
    end
    local children = { sphere }
    local offset = 3 * radius / sqrt(12)
    for dz = -1, 1, 2 do
        for dx = -1, 1, 2 do
            children[#children + 1] = create(level - 1, add(center, scale(offset, { dx, 1, dz })), radius / 2)
        end
    end
    return { center = center, radius = 3 * radius, children = children }
end

local scene = create(levels, { 0, -1, 0 }, 1)
local light = unit({ -1, -3, 2 })
local eye = { 0, 0, -4 }
local total = 0
for y = size - 1, 0, -1 do
    for x = 0, size - 1 do
        local grey = 0
        for dx = 0, samples - 1 do
            for dy = 0, samples - 1 do
                local direction = unit({ x + dx / samples - size / 2, y + dy / samples - size / 2, size })
                grey = grey + trace(light, eye, direction, scene)
            end
        end
        total = total + floor(0.5 + 255 * grey / (samples * samples))
    end
end
return total
