-- Draws one frame with the OpenGL renderer on the main Frame's window and captures it
-- (the shader files and the texture are read from the archive).
local frame = Frame.create({ title = "gl end to end", x = 0, y = 0, width = 64, height = 48, borderless = true })
local frames = 0
sys.displayFunc(function()
    frames = frames + 1
    -- A few frames first, so that the window is on the screen.
    if frames == 5 then
        glTest.drawFrame("e2e/picture.tga", "shot-##.png")
        print("gl: frame captured")
        sys.exit()
    end
end)
