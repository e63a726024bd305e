-- Usage: love love-stage PICTURE FRAMES [CHECK]
-- Draws the stage picture our runner showed (PICTURE: raw RGBA rows, 320x240, top row first, as
-- bench/stage_frame/frame_clock.c captures it) the way a game of this engine would: every frame
-- it clears a 320x240 canvas, draws the picture into it in 8 draw calls (the whole picture as the
-- background, then 7 pieces cut from it, each its own image so that no two calls are merged into
-- one batch), and draws the canvas scaled 3x into the 960x720 window. Paced at 60 frames a
-- second; ends after FRAMES frames (the measuring wrapper may end it sooner). With CHECK, the
-- canvas of the first frame is written there as raw RGBA (to compare with PICTURE) and as CHECK.png.
local W, H, SCALE = 320, 240, 3
local picturePath, frameLimit, checkPath
local canvas, background
local pieces = {}
local frames = 0

-- Where the stage's pieces stand in the captured frame (the floor, the wall, the ladder, the
-- character, two shots, the status panel): x, y, width, height. Each piece is drawn over the
-- background at its own place, so the canvas holds the picture exactly whatever they cut.
local RECTS = {
  {0, 192, 320, 48}, {304, 0, 16, 192}, {240, 0, 16, 192}, {176, 160, 32, 32},
  {248, 171, 16, 16}, {276, 170, 16, 16}, {4, 4, 120, 24},
}

function love.load(args)
  picturePath, frameLimit, checkPath = args[1], tonumber(args[2]) or 600, args[3]
  assert(picturePath, "usage: love love-stage PICTURE FRAMES [CHECK]")
  local f = assert(io.open(picturePath, "rb"))
  local bytes = f:read("*a")
  f:close()
  assert(#bytes == W * H * 4, "the picture is not 320x240 RGBA")
  love.graphics.setDefaultFilter("nearest", "nearest")
  local data = love.image.newImageData(W, H, "rgba8", bytes)
  background = love.graphics.newImage(data)
  for i, r in ipairs(RECTS) do
    local x, y, w, h = r[1], r[2], r[3], r[4]
    local piece = love.image.newImageData(w, h, "rgba8")
    piece:paste(data, 0, 0, x, y, w, h)
    pieces[i] = {image = love.graphics.newImage(piece), x = x, y = y}
  end
  canvas = love.graphics.newCanvas(W, H)
end

function love.draw()
  love.graphics.setCanvas(canvas)
  love.graphics.clear(0, 0, 0, 1)
  love.graphics.draw(background, 0, 0)
  for _, p in ipairs(pieces) do love.graphics.draw(p.image, p.x, p.y) end
  love.graphics.setCanvas()
  love.graphics.draw(canvas, 0, 0, 0, SCALE, SCALE)
end

local function writeCheck()
  local data = canvas:newImageData()
  local f = assert(io.open(checkPath, "wb"))
  f:write(data:getString())
  f:close()
  f = assert(io.open(checkPath .. ".png", "wb"))
  f:write(data:encode("png"):getString())
  f:close()
end

-- LÖVE 11.4's default love.run (events, update, clear, draw, present), paced at 60 frames a
-- second: after each present it sleeps until the next frame's turn (the default loop sleeps 1 ms).
function love.run()
  love.load(love.arg.parseGameArguments(arg), arg)
  love.timer.step()
  local period, due = 1 / 60, love.timer.getTime()
  return function()
    love.event.pump()
    for name, a, b, c, d, e, f in love.event.poll() do
      if name == "quit" then
        if not love.quit or not love.quit() then return a or 0 end
      end
      love.handlers[name](a, b, c, d, e, f)
    end
    love.timer.step()
    if love.graphics.isActive() then
      love.graphics.origin()
      love.graphics.clear(love.graphics.getBackgroundColor())
      love.draw()
      love.graphics.present()
    end
    frames = frames + 1
    if frames == 1 and checkPath then writeCheck() end
    if frames >= frameLimit then return 0 end
    due = due + period
    local now = love.timer.getTime()
    if due > now then love.timer.sleep(due - now) else due = now end
  end
end
