-- The overlay: a translucent panel in the top left corner with the renderer, the frame
-- rate and the controls, in the built-in fixed-width font.
local overlay = {}

local PANEL = { 0, 0, 0, 150 }
local TITLE = { 255, 214, 64, 255 }
local TEXT = { 235, 235, 235, 255 }
local MARGIN, PADDING = 6, 5

local CONTROLS = {
    "W A S D  move     E Q  up, down",
    "right mouse button held  look",
    "F6 switch renderer  F5 restart",
    "Esc quit",
}

-- Returns an overlay drawn in a font; rendererName names what draws the frames.
function overlay.create(rendererName)
    local self = { font = Font.create("fixedsys"), rendererName = rendererName }
    local lineHeight = self.font:getLineHeight()
    -- The first line as wide as it gets, with a frame rate of three digits.
    local widest = self.font:getTextWidth(rendererName .. "  000 fps")
    for _, line in ipairs(CONTROLS) do
        widest = math.max(widest, self.font:getTextWidth(line))
    end
    self.width = widest + 2 * PADDING
    self.height = (#CONTROLS + 1) * lineHeight + 2 * PADDING + 3

    -- Draws the panel with the frame rate fps.
    function self.draw(fps)
        ImmediateMode.beginDraw()
        ImmediateMode.setBlendMode("Translucent")
        ImmediateMode.fillRect(MARGIN, MARGIN, self.width, self.height, PANEL)
        local x, y = MARGIN + PADDING, MARGIN + PADDING
        ImmediateMode.drawText(string.format("%s  %.0f fps", self.rendererName, fps), x, y, self.font, TITLE)
        y = y + lineHeight + 3
        for _, line in ipairs(CONTROLS) do
            ImmediateMode.drawText(line, x, y, self.font, TEXT)
            y = y + lineHeight
        end
        ImmediateMode.endDraw()
    end
    return self
end

return overlay
