-- Menus and event descriptions of the demo.
local ui = {}

local RESTART, QUIT, ABOUT = 1, 2, 3

function ui.buildMenu()
    local file = Menu.create()
    file:addItem(RESTART, "&Restart", "F5")
    file:addSeparator()
    file:addItem(QUIT, "&Quit", "Esc")
    local help = Menu.create()
    help:addItem(ABOUT, "&About")
    local bar = Menu.create()
    bar:addSubMenu(file, "&File")
    bar:addSubMenu(help, "&Help")
    return { bar = bar, RESTART = RESTART, QUIT = QUIT, ABOUT = ABOUT }
end

function ui.describe(event)
    local t = event.type
    if t == "key" then
        return string.format("key %s %s", event.key, event.down and "down" or "up")
    elseif t == "mouse_button" then
        return string.format("button %d %s at %d,%d", event.button, event.down and "down" or "up", event.x, event.y)
    elseif t == "mouse_motion" then
        return string.format("motion %d,%d", event.x, event.y)
    elseif t == "mouse_wheel" then
        return string.format("wheel %g", event.delta)
    elseif t == "menu" then
        return string.format("menu %d", event.id % 65536)
    elseif t == "focus" then
        return event.focus and "focus gained" or "focus lost"
    elseif t == "resize" then
        return string.format("resize %dx%d %s", event.width, event.height, event.resizeType)
    end
    return t
end

return ui
