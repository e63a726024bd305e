-- The stage frame for the peer: a 960x720 window, vsync off (the program paces itself at 60
-- frames a second), no sound modules (only the picture is compared).
function love.conf(t)
  t.identity = "peer-love-stage"
  t.window.title = "love-stage"
  t.window.width, t.window.height = 960, 720
  t.window.vsync = 0
  t.window.msaa = 0
  t.modules.audio = false
  t.modules.sound = false
end
