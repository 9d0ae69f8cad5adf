-- What every script of the demo shares: the vector and matrix constructors that the
-- engine calls to hand values to scripts.

function vec(x, y, z, w)
    return { x or 0, y or 0, z or 0, w or 0 }
end

mat = mat or {}
function mat.create(x, y, z, w)
    return { x = x, y = y, z = z, w = w }
end
