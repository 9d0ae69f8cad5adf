-- A minimal game: a window, the engine, and a box lit by a lamp, seen through a camera
-- and drawn every frame with a line of text over it. Escape or closing the window quits.

-- The engine hands vectors and matrices to scripts through these two; every game
-- defines them before it asks the engine for one.
function vec(x, y, z, w)
    return { x or 0, y or 0, z or 0, w or 0 }
end
mat = mat or {}
function mat.create(x, y, z, w)
    return { x = x, y = y, z = z, w = w }
end

local WIDTH, HEIGHT = 640, 480

-- The first Frame is the main window; the game ends when it is closed. (Once the engine
-- draws into it, the engine keeps it; the display function below polls its events.)
local frame = Frame.create({ title = "zorva minimal game", width = WIDTH, height = HEIGHT })
-- Direct3D 9 unless renderEngine = "opengl" is given; nil and the reason on failure.
assert(EngineSystems.create({ width = WIDTH, height = HEIGHT }))
local renderer = Renderer.active()
renderer:setClearColor({ 40, 60, 90, 255 })

local scene = Scene.createSimpleScene()
local box = scene:createMesh(Mesh.createBox(2, 2, 2))
-- A warm point light above the box, to the camera's left, reaching 15 units.
scene:createLight("point", { 1.6, 1.2, 0.8 }, { -2, 4, -3 }, 15)

-- The camera: field of view across x in radians, height over width, near and far.
local camera = Camera.create(1.0, HEIGHT / WIDTH, 0.1, 100)
camera:setPosition(0, 2, -5)
camera:lookAt(0, 0, 0)

local font = Font.create("fixedsys")

sys.displayFunc(function()
    for event in function() return frame:pollEvents() end do
        if event.type == "key" and event.down and event.key == "escape" then
            sys.exit()
        end
    end
    box:setRotation(0, sys.time() * 0.5, 0)

    renderer:beginRender()
    renderer:renderScene(scene, camera)
    ImmediateMode.beginDraw()
    ImmediateMode.drawText("Escape quits", 8, 8, font, { 255, 255, 255, 255 })
    ImmediateMode.endDraw()
    renderer:endRender()
end)
