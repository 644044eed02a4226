#!/usr/bin/env python3
"""Writes the peer scenes, made alike in every engine, under an output folder:

  brellix/<scene>/GameData   our project (vxdata builds its Data)
  godot/<scene>/             a project for the open 2D engine's headless server (main.gd)
  love/<scene>/              a LOVE game with its window and graphics modules off

Scenes: boxes (300 boxes falling onto a ground; ours also as boxes-continuous, the same boxes
with continuous collision detection, the stable stacks the peers' defaults give), sprites (2,000 sprites playing a four-frame
sprite-sheet clip at 10 frames a second), particles (one emitter keeping 10,000 particles
alive) and ui (500 buttons in a grid re-laid every frame as its width changes). Each runs 600
frames of 1/60 s; physics steps once a frame.

  make-scenes.py OUT [--sleep-log]

--sleep-log makes each engine's boxes say when each box first falls asleep (sleep-frames.py
reads it); the timed scenes leave it out.
"""
import json, os, shutil, sys

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLES = os.path.join(HERE, "..", "..", "Samples", "GameData")
FRAMES = 600
BOXES, BOX_COLUMNS, BOX = 300, 20, 0.5
BOX_FRICTION, BOX_DENSITY = 0.2, 1.0
SPRITES, SPRITE_COLUMNS = 2000, 50
PARTICLES, LIFETIME = 10000, 2.0
BUTTONS, BUTTON_COLUMNS = 500, 25
PIXELS_PER_METRE = 50


def box_position(i):
    return -BOX_COLUMNS * BOX * 0.6 + (i % BOX_COLUMNS) * BOX * 1.2, 1 + (i // BOX_COLUMNS) * BOX * 1.2


def vec(x, y, z=0):
    return {"x": x, "y": y, "z": z}


def obj(name, components, children=None):
    o = {"name": name, "fields": {"m_IsActive": True}, "components": components}
    if children:
        o["children"] = children
    return o


# ---- ours ----

def brellix_scene(scene, sleep_log=False):
    assets, objects = [], []
    if scene in ("boxes", "boxes-continuous"):
        # The peer's defaults: friction 0.2 (mixed as the square root of the two, as ours),
        # density 1 (a 0.25 kg box) and no angular damping.
        assets.append({"class": "PhysicsMaterial2D", "id": "boxMaterial", "name": "BoxMaterial", "fields": {"friction": BOX_FRICTION, "bounciness": 0.0}})
        material = {"$ref": "boxMaterial"}
        objects.append(obj("Ground", [{"class": "Transform", "fields": {"m_LocalPosition": vec(0, -1)}},
                                       {"class": "Rigidbody2D", "fields": {"m_BodyType": 2, "m_Material": material}},
                                       {"class": "BoxCollider2D", "fields": {"m_Enabled": True, "m_Size": {"x": 40, "y": 1}}}]))
        for i in range(BOXES):
            x, y = box_position(i)
            objects.append(obj(f"Box{i}", [{"class": "Transform", "fields": {"m_LocalPosition": vec(x, y)}},
                                            {"class": "Rigidbody2D", "fields": {"m_Mass": BOX_DENSITY * BOX * BOX, "m_AngularDrag": 0.0, "m_Material": material,
                                                                                "m_CollisionDetection": 1 if scene == "boxes-continuous" else 0}},
                                            {"class": "BoxCollider2D", "fields": {"m_Enabled": True, "m_Size": {"x": BOX, "y": BOX}}}]))
        if sleep_log:
            objects.append(obj("SleepLog", [{"class": "Transform"},
                                            {"class": "MonoBehaviour", "fields": {"m_Enabled": True, "m_Script": {"$ref": "global:sleepLogScript"}}}]))
    elif scene == "sprites":
        assets.append({"class": "Texture2D", "id": "sheet", "name": "Sheet", "fields": {"image": "images/sheet.png", "format": "RGBA32", "filterMode": 0}})
        for f in range(4):
            assets.append({"class": "Sprite", "id": f"frame{f}", "name": f"Frame{f}",
                           "fields": {"texture": {"$ref": "sheet"}, "rect": [f * 16, 0, 16, 16], "pivot": [0.5, 0.5], "pixelsPerUnit": 16}})
        assets.append({"class": "AnimationClip", "id": "walk", "name": "Walk", "fields": {
            "m_SampleRate": 10,
            "m_PPtrCurves": [{"curve": [{"time": f / 10, "value": {"$ref": f"frame{f % 4}"}} for f in range(5)],
                              "attribute": "m_Sprite", "path": "", "classID": 212}],
            "m_AnimationClipSettings": {"m_StopTime": 0.4, "m_LoopTime": True}}})
        assets.append({"class": "AnimatorController", "id": "walker", "name": "Walker", "fields": {
            "m_AnimationClips": [{"$ref": "walk"}],
            "layers": [{"name": "Base Layer", "defaultState": "Walk", "states": [{"name": "Walk", "motion": 0, "loop": True}]}]}})
        for i in range(SPRITES):
            objects.append(obj(f"Sprite{i}", [
                {"class": "Transform", "fields": {"m_LocalPosition": vec(i % SPRITE_COLUMNS, i // SPRITE_COLUMNS)}},
                {"class": "SpriteRenderer", "fields": {"m_Enabled": True, "m_Sprite": {"$ref": "frame0"}}},
                {"class": "Animator", "fields": {"m_Enabled": True, "m_Controller": {"$ref": "walker"}}}]))
    elif scene == "particles":
        objects.append(obj("Emitter", [
            {"class": "Transform"},
            {"class": "ParticleSystem", "fields": {"lengthInSec": LIFETIME, "looping": True, "playOnAwake": True, "autoRandomSeed": False, "randomSeed": 1,
                                                   "cullingMode": 3,
                                                   "InitialModule": {"maxNumParticles": PARTICLES, "startLifetime": {"minMaxState": 0, "scalar": LIFETIME},
                                                                     "startSpeed": {"minMaxState": 0, "scalar": 3}, "startSize": {"minMaxState": 0, "scalar": 0.1}},
                                                   "EmissionModule": {"rateOverTime": {"minMaxState": 0, "scalar": PARTICLES / LIFETIME}}}}]))
    elif scene == "ui":
        buttons = [obj(f"Button{i}", [{"class": "RectTransform"},
                                       {"class": "CanvasRenderer"},
                                       {"class": "MonoBehaviour", "fields": {"m_Enabled": True, "m_Script": {"$ref": "global:imageScript"}}},
                                       {"class": "MonoBehaviour", "fields": {"m_Enabled": True, "m_Script": {"$ref": "global:buttonScript"}}}])
                   for i in range(BUTTONS)]
        assets.append({"class": "AnimationClip", "id": "breathe", "name": "Breathe", "fields": {
            "m_SampleRate": 60,
            "m_FloatCurves": [{"curve": {"m_Curve": [{"time": 0, "value": 800}, {"time": 1, "value": 1000}, {"time": 2, "value": 800}]},
                               "attribute": "m_SizeDelta.x", "path": "", "classID": 224}],
            "m_AnimationClipSettings": {"m_StopTime": 2, "m_LoopTime": True}}})
        assets.append({"class": "AnimatorController", "id": "breather", "name": "Breather", "fields": {
            "m_AnimationClips": [{"$ref": "breathe"}],
            "layers": [{"name": "Base Layer", "defaultState": "Breathe", "states": [{"name": "Breathe", "motion": 0, "loop": True}]}]}})
        grid = obj("Grid", [{"class": "RectTransform", "fields": {"m_SizeDelta": {"x": 800, "y": 600}}},
                            {"class": "MonoBehaviour", "fields": {"m_Enabled": True, "m_Script": {"$ref": "global:gridLayoutGroupScript"}}},
                            {"class": "Animator", "fields": {"m_Enabled": True, "m_Controller": {"$ref": "breather"}}}], buttons)
        objects.append(obj("Canvas", [{"class": "RectTransform"}, {"class": "Canvas", "fields": {"m_Enabled": True, "m_RenderMode": 0}}], [grid]))
    # The player's frames last 1/30 s unless a script asks for another rate; the peers run
    # frames of 1/60 s, so ours asks for 60 as a user would.
    objects.append(obj("FrameRate", [{"class": "Transform"},
                                     {"class": "MonoBehaviour", "fields": {"m_Enabled": True, "m_Script": {"$ref": "script:FrameRateSetter"},
                                                                           "targetFrameRate": 60}}]))
    return {"objects": objects, "assets": assets}


def write_brellix(root, scene, sleep_log=False):
    data = os.path.join(root, "GameData")
    os.makedirs(os.path.join(data, "levels"), exist_ok=True)
    os.makedirs(os.path.join(data, "images"), exist_ok=True)
    project = json.loads(strip_comments(open(os.path.join(SAMPLES, "project.json")).read()))
    for manager in project["globalManagers"]:
        if manager["class"] == "BuildSettings":
            manager["fields"]["scenes"] = ["Levels/" + scene.capitalize()]
        if manager["class"] == "TimeManager":
            manager["fields"]["Fixed Timestep"] = 1 / 60
    project["scenes"] = [f"levels/{scene}.json"]
    project["scriptImages"] = ["Brellix.Game.dll"]
    # The samples' project has no layout group script of its own.
    project["assets"].append({"class": "MonoScript", "id": "gridLayoutGroupScript", "name": "GridLayoutGroup",
                              "fields": {"m_ClassName": "GridLayoutGroup", "m_Namespace": "VexalEngine.UI", "m_AssemblyName": "VexalEngine.UI.dll"}})
    if sleep_log:
        project["assets"].append({"class": "MonoScript", "id": "sleepLogScript", "name": "SampleSleepLog",
                                  "fields": {"m_ClassName": "SampleSleepLog", "m_Namespace": "Brellix.Samples", "m_AssemblyName": "Brellix.Samples.dll"}})
    level = brellix_scene(scene, sleep_log)
    keep_used_assets(project, level)
    json.dump(project, open(os.path.join(data, "project.json"), "w"), indent=1)
    json.dump(level, open(os.path.join(data, "levels", scene + ".json"), "w"), indent=1)
    for shared in os.listdir(SAMPLES):
        source = os.path.join(SAMPLES, shared)
        if shared not in ("levels", "project.json", "tests", "input", "images"):
            (shutil.copytree if os.path.isdir(source) else shutil.copy)(source, os.path.join(data, shared))
    shutil.copytree(os.path.join(SAMPLES, "images"), os.path.join(data, "images"), dirs_exist_ok=True)
    shutil.copy(sheet_png(root), os.path.join(data, "images", "sheet.png"))


def asset_references(value, found):
    """Every asset id a project value names: {"$ref": "global:id"}, a bare "global:id", or
    {"$ref": "id"} between the project's own assets."""
    if isinstance(value, dict):
        if isinstance(value.get("$ref"), str) and ":" not in value["$ref"]:
            found.add(value["$ref"])
        for v in value.values():
            asset_references(v, found)
    elif isinstance(value, list):
        for v in value:
            asset_references(v, found)
    elif isinstance(value, str) and value.startswith("global:"):
        found.add(value[len("global:"):])
    return found


def keep_used_assets(project, level):
    """The peers load only what their scene makes, so the project keeps only the assets its
    managers and the scene reach (with every script and shader, which code may ask for by name),
    not the whole samples game's clips, sprites and timelines."""
    by_id = {a.get("id"): a for a in project["assets"]}
    wanted = asset_references([project["globalManagers"], level], set())
    wanted |= {a.get("id") for a in project["assets"] if a["class"] in ("MonoScript", "Shader")}
    pending = list(wanted)
    while pending:
        asset = by_id.get(pending.pop())
        for ref in asset_references(asset, set()) if asset else ():
            if ref not in wanted:
                wanted.add(ref)
                pending.append(ref)
    project["assets"] = [a for a in project["assets"] if a.get("id") in wanted]


def strip_comments(text):
    """The project sources allow // comments outside strings."""
    out, i, quoted = [], 0, False
    while i < len(text):
        c = text[i]
        if c == '"' and (i == 0 or text[i - 1] != "\\"):
            quoted = not quoted
        if not quoted and text.startswith("//", i):
            i = text.index("\n", i)
            continue
        out.append(c)
        i += 1
    return "".join(out)


def sheet_png(root):
    """A 64 x 16 sheet of four coloured 16 x 16 frames."""
    import struct, zlib
    colours = [(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (255, 255, 0, 255)]
    rows = b"".join(b"\0" + b"".join(bytes(colours[x // 16]) for x in range(64)) for _ in range(16))
    chunk = lambda kind, body: struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 64, 16, 8, 6, 0, 0, 0)) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")
    path = os.path.join(root, "sheet.png")
    open(path, "wb").write(png)
    return path


# ---- the open 2D engine ----

GODOT_COMMON = """extends SceneTree
# {title}: {frames} frames (or PEER_FRAMES), then quit.
var frame = 0
var frames = int(OS.get_environment("PEER_FRAMES")) if OS.has_environment("PEER_FRAMES") else {frames}
func _idle(_delta):
\tframe += 1
\tstep()
\tif frame >= frames:
\t\tquit()
\treturn false
func step():
\tpass
"""

GODOT_SCENES = {
    "boxes": """
func _initialize():
\tvar ground = StaticBody2D.new()
\tvar ground_shape = CollisionShape2D.new()
\tground_shape.shape = RectangleShape2D.new()
\tground_shape.shape.extents = Vector2(20 * {ppm}, 0.5 * {ppm})
\tground.add_child(ground_shape)
\tground.position = Vector2(0, {ppm})
\troot.add_child(ground)
\tvar shape = RectangleShape2D.new()
\tshape.extents = Vector2({half}, {half})
\tfor i in range({boxes}):
\t\tvar body = RigidBody2D.new()
\t\tvar collider = CollisionShape2D.new()
\t\tcollider.shape = shape
\t\tbody.add_child(collider)
\t\tbody.position = Vector2({x0} + (i % {columns}) * {pitch}, -{ppm} - (i / {columns}) * {pitch})
\t\troot.add_child(body)
""",
    "sprites": """
func _initialize():
\tvar image = Image.new()
\timage.load("res://sheet.png")
\tvar sheet = ImageTexture.new()
\tsheet.create_from_image(image)
\tvar frames = SpriteFrames.new()
\tframes.set_animation_speed("default", 10)
\tframes.set_animation_loop("default", true)
\tfor f in range(4):
\t\tvar region = AtlasTexture.new()
\t\tregion.atlas = sheet
\t\tregion.region = Rect2(f * 16, 0, 16, 16)
\t\tframes.add_frame("default", region)
\tfor i in range({sprites}):
\t\tvar sprite = AnimatedSprite.new()
\t\tsprite.frames = frames
\t\tsprite.position = Vector2((i % {columns}) * 16, (i / {columns}) * 16)
\t\troot.add_child(sprite)
\t\tsprite.play("default")
""",
    "particles": """
func _initialize():
\tvar emitter = CPUParticles2D.new()
\temitter.amount = {particles}
\temitter.lifetime = {lifetime}
\temitter.initial_velocity = 3
\temitter.spread = 180
\temitter.gravity = Vector2(0, 0)
\troot.add_child(emitter)
\temitter.emitting = true
""",
    "ui": """
var grid
func _initialize():
\tgrid = GridContainer.new()
\tgrid.columns = 8
\tfor i in range({buttons}):
\t\tvar button = Button.new()
\t\tbutton.rect_min_size = Vector2(100, 100)
\t\tgrid.add_child(button)
\troot.add_child(grid)
func step():
\tvar t = fmod(frame / 60.0, 2.0)
\tvar width = 800 + 200 * (t if t < 1.0 else 2.0 - t)
\t# Its grid keeps a fixed column count: set it from the width as a flexible grid's would be.
\tgrid.columns = int(width / 100)
\tgrid.rect_size = Vector2(width, 600)
""",
}


def write_godot(root, scene):
    os.makedirs(root, exist_ok=True)
    open(os.path.join(root, "project.godot"), "w").write(
        "config_version=4\n\n[application]\nconfig/name=\"%s\"\n\n[physics]\ncommon/physics_fps=60\n2d/default_gravity=%g\n"
        % (scene, 9.81 * PIXELS_PER_METRE))
    # Its 2D physics works in pixels: the same boxes in metres at PIXELS_PER_METRE.
    values = dict(frames=FRAMES, title=scene, boxes=BOXES, half=BOX / 2 * PIXELS_PER_METRE, columns=BOX_COLUMNS,
                  pitch=BOX * 1.2 * PIXELS_PER_METRE, x0=-BOX_COLUMNS * BOX * 0.6 * PIXELS_PER_METRE, ppm=PIXELS_PER_METRE, sprites=SPRITES, particles=PARTICLES, lifetime=LIFETIME, buttons=BUTTONS)
    if scene == "sprites":
        values["columns"] = SPRITE_COLUMNS
        sheet_png(root)
    if scene == "ui":
        values["columns"] = BUTTON_COLUMNS
    body = GODOT_COMMON.format(**values) + GODOT_SCENES[scene].format(**values)
    if "func step()" in GODOT_SCENES[scene]:
        body = body.replace("func step():\n\tpass\n", "", 1)
    open(os.path.join(root, "main.gd"), "w").write(body)


# ---- LOVE, the boxes through its physics module ----

LOVE_CONF = """function love.conf(t)
  t.window = false
  t.modules.window = false
  t.modules.graphics = false
  t.modules.audio = false
  t.modules.sound = false
end
"""

LOVE_MAIN = """-- {boxes} boxes falling onto a ground, {frames} steps of 1/60 s (or PEER_FRAMES), then quit.
local world, frame = nil, 0
local frames = tonumber(os.getenv("PEER_FRAMES")) or {frames}
local sleep_log, awake = {sleep_log}, {{}}
function love.load()
  love.physics.setMeter(1)
  world = love.physics.newWorld(0, 9.81, true)
  local ground = love.physics.newBody(world, 0, 1, "static")
  love.physics.newFixture(ground, love.physics.newRectangleShape(40, 1)):setFriction({friction})
  for i = 0, {boxes} - 1 do
    local body = love.physics.newBody(world, {x0} + (i % {columns}) * {pitch}, -1 - math.floor(i / {columns}) * {pitch}, "dynamic")
    love.physics.newFixture(body, love.physics.newRectangleShape({box}, {box}), {density}):setFriction({friction})
    awake[i] = body
  end
end
function love.run()
  love.load()
  return function()
    world:update(1 / 60)
    frame = frame + 1
    if sleep_log then
      for i, body in pairs(awake) do
        if not body:isAwake() then
          print("Box" .. i .. " sleeps after step " .. frame)
          awake[i] = nil
        end
      end
    end
    if frame >= frames then return 0 end
  end
end
"""


def write_love(root, scene, sleep_log=False):
    os.makedirs(root, exist_ok=True)
    open(os.path.join(root, "conf.lua"), "w").write(LOVE_CONF)
    open(os.path.join(root, "main.lua"), "w").write(LOVE_MAIN.format(boxes=BOXES, frames=FRAMES, x0=-BOX_COLUMNS * BOX * 0.6,
                                                                    columns=BOX_COLUMNS, pitch=BOX * 1.2, box=BOX, density=BOX_DENSITY, friction=BOX_FRICTION,
                                                                    sleep_log="true" if sleep_log else "false"))


SCENES = ["boxes", "sprites", "particles", "ui"]
# Scenes of ours only, played against the peers' scene of the same boxes.
OURS_ONLY = ["boxes-continuous"]


def main():
    arguments = [a for a in sys.argv[1:] if a != "--sleep-log"]
    sleep_log = "--sleep-log" in sys.argv[1:]
    out = arguments[0] if arguments else "build/peers"
    for scene in SCENES:
        for engine in ("brellix", "godot", "love"):
            shutil.rmtree(os.path.join(out, engine, scene), ignore_errors=True)
        write_brellix(os.path.join(out, "brellix", scene), scene, sleep_log)
        write_godot(os.path.join(out, "godot", scene), scene)
    for scene in OURS_ONLY:
        shutil.rmtree(os.path.join(out, "brellix", scene), ignore_errors=True)
        write_brellix(os.path.join(out, "brellix", scene), scene, sleep_log)
    write_love(os.path.join(out, "love", "boxes"), "boxes", sleep_log)
    print(out)


if __name__ == "__main__":
    main()
