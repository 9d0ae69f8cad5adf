-- The demo's scene: a tiled floor, a crate, a ball, a cone and the obelisk model, lit by
-- an ambient light, a dim directional light and a shadow-casting point light that
-- circles the obelisk (with a small glowing ball to show where it is), throwing sparks
-- that fall to the floor and wrapped in a glow of embers.
local scene = {}

local function material(name, diffuse, normal, glossiness)
    local m = Material.create(name)
    m:setDiffuseMap(RenderableTexture.load("textures/" .. diffuse .. ".dds"))
    if normal then
        m:setNormalMap(RenderableTexture.load("textures/" .. normal .. ".dds"))
    end
    m:setGlossiness(glossiness or 20)
    return m
end

-- Multiplies a mesh's texture coordinates, so that its texture repeats that many times.
local function tile(mesh, times)
    local uv = mesh:getTexcoordArray()
    for i = 1, #uv do
        uv[i] = uv[i] * times
    end
    mesh:setTexcoordArray(uv)
end

-- Adds a node at a position with a mesh entity of a mesh drawn with a material.
local function place(world, mesh, withMaterial, x, y, z)
    local node = world:createMesh(mesh)
    node:getRenderEntity():setMaterial(withMaterial)
    node:setPosition(x, y, z)
    return node
end

-- Light orbit: centre, radius, height, angle at the start and angular speed (radians
-- per second). It starts on the right of the obelisk, so that the shadows fall to the
-- left, onto the floor in view, and comes toward the camera, so that the trail of sparks
-- that it leaves lies behind it, in view rather than off the side of the frame.
local ORBIT = { x = 0.3, z = 2.2, radius = 3.0, y = 2.5, start = 0.2, speed = -0.5 }

-- Seconds of the lamp's circling played before the first frame, in steps of this
-- length, so that the first frame already shows a trail of sparks behind it; fixed, so
-- that every run starts from the same sparks.
local WARM_UP, WARM_UP_STEP = 2, 1 / 30

-- The colour of the sky, which the fog fades everything far away into.
scene.SKY = { 0.33, 0.42, 0.55 }

-- Builds the scene, with the lamp's sparks when withParticles is true; returns a table
-- with the scene, the model, the lights (the point light and its node, the lamp), the
-- lamp's particle entity (sparks, nil without them) and animate(t, dt), which moves the
-- lamp to where it is t seconds after the start and runs the sparks on by dt seconds.
function scene.build(withParticles)
    local world = Scene.createSimpleScene()

    -- The sky: the inside of a large ball, unlit, in the colour of the fog (the frame is
    -- black wherever nothing is drawn).
    local skyMaterial = Material.create("demo sky")
    skyMaterial:setLighting(false)
    skyMaterial:setDiffuseMap(RenderableTexture.load("textures/sky.dds"))
    local skyMesh = Mesh.createSphere(2)
    skyMesh:scale(45)
    skyMesh:flipFaces()
    place(world, skyMesh, skyMaterial, 0, 0, 0):getRenderEntity():setCastShadow(false)

    local tiles = material("demo tiles", "tiles", "tiles_normal", 30)
    local panel = material("demo panel", "panel", "panel_normal", 60)
    local stone = material("demo stone", "stone", nil, 10)

    local floorMesh = Mesh.createPlane(16, 16)
    tile(floorMesh, 6)
    floorMesh:computeTangentVectors()
    place(world, floorMesh, tiles, 0, 0, 2)

    local crateMesh = Mesh.createBox(1.4, 1.4, 1.4)
    crateMesh:computeTangentVectors()
    local crate = place(world, crateMesh, panel, -2.1, 0.7, 1.2)
    crate:setRotation(0, 0.5, 0)

    local ballMesh = Mesh.createSphere(3)
    ballMesh:scale(0.8)
    place(world, ballMesh, stone, 1.9, 0.8, -0.2)

    local coneMesh = Mesh.createCone(24)
    coneMesh:transform(mat.create(vec(0.6, 0, 0), vec(0, 0.6, 0), vec(0, 0, 1.6), vec(0, 0, -0.8)))
    local cone = place(world, coneMesh, panel, -1.3, 0.8, 4.8)
    cone:setRotation(-math.pi / 2, 0, 0)

    -- The model goes through the asset pipeline: the OBJ file becomes a native model
    -- file in the game's folder (converted again at each start, since a source in the
    -- archive has no date to compare with).
    local model = Model.load("obelisk.obj")
    local obelisk = model:instantiate(world)
    obelisk:setPosition(ORBIT.x, 0, ORBIT.z)
    obelisk:getRenderEntity():setMaterial(stone)

    local ambient = world:createLight("ambient", { 0.16, 0.16, 0.2 })
    local sun = world:createLight("directional", { 0.25, 0.27, 0.4 }, { 0.5, -1, 0.8 })

    local lamp = world:addNode()
    lamp:setName("lamp")
    local light = LightEntity.create("point")
    light:setLightColor(2.6, 2.1, 1.5)
    light:setLightRange(11)
    light:setCastShadow(true)
    light:setShadowMapSize(256)
    lamp:setRenderEntity(light)

    -- The glowing ball rides on the light's node; it must not shadow its own light.
    local markerMesh = Mesh.createSphere(2)
    markerMesh:scale(0.12)
    local marker = place(world, markerMesh, stone, 0, 0, 0)
    marker:addTo(lamp)
    local glow = marker:getRenderEntity()
    glow:setEmissiveColor(4, 3.2, 2.2)
    glow:setCastShadow(false)

    -- The sparks ride on a node of their own under the lamp (a node has one render
    -- entity, and the lamp's is its light); they are drawn in the translucent pass, so
    -- they neither cast shadows nor are lit.
    local sparks = nil
    if withParticles then
        local sparksNode = world:addNode()
        sparksNode:setName("lamp sparks")
        sparksNode:addTo(lamp)
        sparks = ParticleEntity.create(ParticleSystem.load("effects/lamp-sparks.ps"))
        sparksNode:setRenderEntity(sparks)
    end

    local result = {
        scene = world, model = model, lamp = lamp, light = light, ambient = ambient, sun = sun, sparks = sparks,
    }
    function result.animate(t, dt)
        local a = ORBIT.start + t * ORBIT.speed
        lamp:setPosition(ORBIT.x + ORBIT.radius * math.cos(a), ORBIT.y, ORBIT.z + ORBIT.radius * math.sin(a))
        if sparks then
            sparks:update(dt)
        end
    end
    local steps = math.floor(WARM_UP / WARM_UP_STEP + 0.5)
    result.animate(-steps * WARM_UP_STEP, 0)
    for step = steps - 1, 0, -1 do
        result.animate(-step * WARM_UP_STEP, WARM_UP_STEP)
    end
    return result
end

return scene
