-- The demo game: a small lit scene seen through the free-fly camera, with an overlay of
-- the frame rate and the controls. It draws with Direct3D 9 unless its settings say
-- "opengl" (see demo/settings.lua); when Direct3D 9 cannot draw the scene, it says why
-- and restarts on OpenGL. Escape quits, F5 restarts, F6 switches the renderer (the run
-- count and the renderer travel through the restart arguments).

require("prelude")
local ui = require("demo.ui")
local settingsOf = require("demo.settings")
local sceneOf = require("demo.scene")
local overlayOf = require("demo.overlay")

sys.setCompanyName("zorva")
sys.setApplicationName("demo")

local RENDERER_NAMES = { d3d9 = "Direct3D 9", opengl = "OpenGL" }

local args = sys.args()
local run = tonumber(args.run or "1")
local settings = settingsOf.load()
local renderEngine = args.renderer or settings.renderer
print(string.format("demo: run %d started (sys.time %.3f) on %s", run, sys.time(), RENDERER_NAMES[renderEngine]))

local frame = Frame.create({ title = "zorva demo", width = settings.width, height = settings.height, resizable = true })
local menu = ui.buildMenu()
frame:setMenuBar(menu.bar)

local function restartWith(renderer, extra)
    local restartArgs = { run = tostring(run + 1), renderer = renderer }
    for key, value in pairs(extra or {}) do
        restartArgs[key] = value
    end
    sys.restart(restartArgs)
end

-- Restarts the run on OpenGL after Direct3D 9 failed for a reason (the run count stays).
local function fallBackToOpenGL(reason)
    print("demo: Direct3D 9 cannot draw the demo (" .. reason .. "); restarting on OpenGL")
    run = run - 1
    restartWith("opengl", { fallback = reason })
end

local systems, failure = EngineSystems.create({
    width = settings.width,
    height = settings.height,
    renderEngine = renderEngine,
    notebookMode = settings.notebook and renderEngine == "opengl",
})
if not systems then
    if renderEngine ~= "d3d9" then
        error("the " .. RENDERER_NAMES[renderEngine] .. " renderer did not start: " .. failure)
    end
    fallBackToOpenGL(failure)
    return
end

local renderer = Renderer.active()
renderer:setClearColor({ 70, 90, 120, 255 })
renderer:setRenderShadows(settings.shadows)
renderer:setAmbientOcclusion(settings.ambientOcclusion)
renderer:setFog(settings.fog)
renderer:setFogColor(sceneOf.SKY[1], sceneOf.SKY[2], sceneOf.SKY[3])
renderer:setFogRange({ 14, 40 })

local world = sceneOf.build(settings.particles)
local FOV, NEAR, FAR = 1.0, 0.2, 80
-- Makes the camera of a frame size (its aspect is height over width).
local function makeCamera(width, height, from)
    local camera = Camera.create(FOV, height / width, NEAR, FAR)
    camera:setPosition(from or vec(0, 1.9, -6.5))
    return camera
end
local camera = makeCamera(settings.width, settings.height)
local controls = CameraControls.create(camera)

local title = RENDERER_NAMES[renderEngine]
if args.fallback then
    title = title .. " (D3D9 failed)"
end
local overlay = overlayOf.create(title)

local state = { frames = 0, elapsed = 0, fps = 0, drawn = 0, time = 0, lastEvent = "none" }

local function restart()
    print(string.format("demo: restarting after run %d", run))
    restartWith(renderEngine)
end

local function switchRenderer()
    local other = renderEngine == "d3d9" and "opengl" or "d3d9"
    print(string.format("demo: switching to %s after run %d", RENDERER_NAMES[other], run))
    restartWith(other)
end

local function quit()
    print(string.format("demo: quitting in run %d", run))
    sys.exit()
end

local function resize(width, height)
    if width <= 0 or height <= 0 then
        return
    end
    renderer:resizeRenderBuffers(width, height)
    renderer:setViewport(0, 0, width, height)
    camera = makeCamera(width, height, camera:getPosition())
    controls:setCamera(camera)
end

local function handle(event)
    state.lastEvent = ui.describe(event)
    if event.type ~= "mouse_motion" then
        print("demo: event " .. state.lastEvent)
    end
    if event.type == "key" and event.down then
        if event.key == "escape" then
            quit()
        elseif event.key == "f5" then
            restart()
        elseif event.key == "f6" then
            switchRenderer()
        end
    elseif event.type == "menu" then
        local id = event.id % 65536
        if id == menu.QUIT then
            quit()
        elseif id == menu.RESTART then
            restart()
        elseif id == menu.ABOUT then
            sys.messageBox("About the demo", "zorva demo, run " .. run .. ", drawn by " .. title)
        end
    elseif event.type == "resize" then
        resize(event.width, event.height)
    elseif event.type == "close" then
        quit()
    end
end

-- Draws one frame; returns false and the message when the renderer refused part of it.
local function draw()
    renderer:beginRender()
    local drawn, message = pcall(renderer.renderScene, renderer, world.scene, camera)
    if drawn then
        drawn, message = pcall(overlay.draw, state.fps)
    end
    renderer:endRender()
    return drawn, message
end

sys.displayFunc(function()
    for event in function() return frame:pollEvents() end do
        handle(event)
    end
    local dt = settings.fixedStep or sys.deltaTime()
    state.time = state.time + dt
    controls:update(dt)
    world.animate(state.time, dt)

    local drawn, message = draw()
    if not drawn then
        if renderEngine == "d3d9" and state.drawn == 0 then
            fallBackToOpenGL(message)
            return
        end
        error(message, 0)
    end
    state.drawn = state.drawn + 1
    if settings.screenshot and state.drawn == settings.screenshotFrames then
        renderer:saveScreenShot(settings.screenshot)
        print("demo: screenshot " .. settings.screenshot .. " after " .. state.drawn .. " frames")
        quit()
    end

    state.frames = state.frames + 1
    state.elapsed = state.elapsed + sys.deltaTime()
    if state.elapsed >= 0.5 then
        state.fps = state.frames / state.elapsed
        state.frames, state.elapsed = 0, 0
        local x, y = sys.mousePos()
        frame:setTitle(string.format("zorva demo - %s - run %d - %.0f fps - mouse %d,%d - %s",
            title, run, state.fps, x, y, state.lastEvent))
    end
end)
