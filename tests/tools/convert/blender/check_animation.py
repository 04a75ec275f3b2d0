# Imports a morph's glTF animation into Blender as a user does, with the
# import options and the frame range the README names, and reports what
# Blender made of it, a line each: the shape keys, the first and last frame
# its keys sit on and their number, the scene's frame range as the import
# left it, the vertices, and for each frame asked for "frame K" and the
# points of the mesh as Blender evaluates it there, sorted, in the file's
# axes (glTF's +Y up is Blender's +Z), in whole ten-thousandths as frame
# files give them.
#
#   blender -b --factory-startup --python-exit-code 1 \
#       --python check_animation.py -- MORPH.glb REPORT.txt 0,12,24
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
path, report_path, frames = args[0], args[1], [int(k) for k in args[2].split(",")]

bpy.ops.wm.read_factory_settings(use_empty=True)
# Shading: Smooth, as Debian's Blender 3.4 fails with the default (its
# importer meets an old-numpy fault); Merge Vertices, so that the mesh is
# one surface.
bpy.ops.import_scene.gltf(filepath=path, import_shading="SMOOTH", merge_vertices=True)
scene = bpy.context.scene
obj = next(o for o in scene.objects if o.type == "MESH")
keys = obj.data.shape_keys
action = keys.animation_data.action
key_frames = sorted({p.co[0] for curve in action.fcurves for p in curve.keyframe_points})
frame_range_on_import = [scene.frame_start, scene.frame_end]
# As the README says: the timeline from frame 0 to frame N.
scene.frame_start, scene.frame_end = 0, len(keys.key_blocks) - 1

lines = [
    "shape_keys " + " ".join(k.name for k in keys.key_blocks[1:]),
    "key_frames %g %g %d" % (key_frames[0], key_frames[-1], len(key_frames)),
    "frame_range_on_import %d %d" % tuple(frame_range_on_import),
    "vertices %d" % len(obj.data.vertices),
]
for k in frames:
    scene.frame_set(k)
    evaluated = obj.evaluated_get(bpy.context.evaluated_depsgraph_get())
    mesh = evaluated.to_mesh()
    points = []
    for v in mesh.vertices:
        x, y, z = obj.matrix_world @ v.co
        points.append([round(x * 10000), round(z * 10000), round(-y * 10000)])
    evaluated.to_mesh_clear()
    lines.append("frame %d" % k)
    lines += ["%d %d %d" % tuple(p) for p in sorted(points)]
with open(report_path, "w") as out:
    out.write("\n".join(lines) + "\n")
