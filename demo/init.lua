-- The demo game: a main window with a menu that shows the frame rate and the latest
-- input events in its title and on standard output. Escape quits, F5 restarts (the
-- run count travels through the restart arguments).

require("prelude")
local ui = require("demo.ui")

sys.setCompanyName("zorva")
sys.setApplicationName("demo")

local args = sys.args()
local run = tonumber(args.run or "1")
print(string.format("demo: run %d started (sys.time %.3f)", run, sys.time()))

local frame = Frame.create({ title = "zorva demo", width = 640, height = 480, resizable = true })
local menu = ui.buildMenu()
frame:setMenuBar(menu.bar)

local state = { frames = 0, elapsed = 0, fps = 0, lastEvent = "none" }

local function restart()
    print(string.format("demo: restarting after run %d", run))
    sys.restart({ run = tostring(run + 1) })
end

local function quit()
    print(string.format("demo: quitting in run %d", run))
    sys.exit()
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
        end
    elseif event.type == "menu" then
        local id = event.id % 65536
        if id == menu.QUIT then
            quit()
        elseif id == menu.RESTART then
            restart()
        elseif id == menu.ABOUT then
            sys.messageBox("About the demo", "zorva demo, run " .. run)
        end
    elseif event.type == "close" then
        quit()
    end
end

sys.displayFunc(function()
    for event in function() return frame:pollEvents() end do
        handle(event)
    end
    state.frames = state.frames + 1
    state.elapsed = state.elapsed + sys.deltaTime()
    if state.elapsed >= 0.5 then
        state.fps = state.frames / state.elapsed
        state.frames, state.elapsed = 0, 0
        local x, y = sys.mousePos()
        frame:setTitle(string.format("zorva demo - run %d - %.0f fps - mouse %d,%d - %s",
            run, state.fps, x, y, state.lastEvent))
    end
end)
