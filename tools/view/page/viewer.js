// The script of the page that tweenoid-view --html writes: it shows the
// morph embedded in the page (the frames in the page's own form, see
// tools/view/page_data.h, deflated and base64 in the element
// #tweenoid-morph) as a lit, smoothly shaded object, and lets the user
// play it, step through it, turn it and see its edges.
//
// Every frame shows exactly as the file gives it: the vertices of frame k
// are frame k's own coordinates, never a blend of two frames or a sum of
// frame 0 and a difference.
//
// For tests and scripts the page keeps its state on <body>: data-ready
// once the first frame is drawn, data-frame and data-frames, data-vertices
// and data-points (of the mesh), data-radius ("MIN MAX" distance of the
// shown frame's points from the origin), data-edges (the edges drawn, 0
// when they are not shown) and data-error for anything that went wrong.
// The address may name the frame to show, paused: page.html#frame=24; with
// &coordinates, data-coordinates holds the shown frame's points, x y z
// each, as the numbers the page draws.

import * as THREE from 'three';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const kFieldOfView = 30;            // degrees, as tweenoid-view's pictures
const kFitMargin = 1.15;            // room around the object's sphere
const kBackground = 0x20242c;
const kColour = 0xc8d0dc;
const kEdgeColour = 0x1c2230;
// Edges shorter than kFadedEdgePixels on the screen show at
// kMinEdgeOpacity, and those kEdgeFadePixels longer at kMaxEdgeOpacity,
// through which the surface still shows where they crowd.
const kFadedEdgePixels = 2;
const kEdgeFadePixels = 8;
const kMinEdgeOpacity = 0.2;
const kMaxEdgeOpacity = 0.75;
const kMaxFps = 1000;
// The frames' form: see page_data.h.
const kMagic = 'TWNP';
const kVersion = 1;
const kHeaderBytes = 32;  // the magic and seven 32-bit numbers
const kDecimal = 0;
const kTenThousand = 10000;
// Button faces from the shapes every common font has.
const kPlayGlyph = '\u25B6';
const kPauseGlyph = '\u2759\u2759';
const kBackGlyph = '|\u25C0';
const kForwardGlyph = '\u25B6|';

const body = document.body;

function fail(what) {
  body.dataset.error = (body.dataset.error ? body.dataset.error + '; ' : '') + what;
  const note = document.getElementById('tweenoid-note');
  if (note) note.textContent = what;
}
window.addEventListener('error', (e) => fail(String(e.message)));
window.addEventListener('unhandledrejection', (e) => fail(String(e.reason)));
// What the libraries report as errors is recorded too.
const consoleError = console.error.bind(console);
console.error = (...args) => {
  fail(args.map(String).join(' '));
  consoleError(...args);
};

// Base64 to bytes, straight into an array: a page of many frames holds
// more text than a string of its bytes would comfortably make.
function decodeBase64(text) {
  const value = new Int16Array(128).fill(-1);
  const digits = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
  for (let i = 0; i < 64; ++i) value[digits.charCodeAt(i)] = i;
  const out = new Uint8Array(Math.floor(text.length * 3 / 4));
  let bits = 0, have = 0, n = 0;
  for (let i = 0; i < text.length; ++i) {
    const c = text.charCodeAt(i);
    const v = c < 128 ? value[c] : -1;
    if (v < 0) continue;  // white space and the padding
    bits = (bits << 6 | v) & 0xffffff;
    have += 6;
    if (have >= 8) {
      have -= 8;
      out[n++] = bits >> have & 0xff;
    }
  }
  return out.subarray(0, n);
}

async function inflate(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The frames: the corners' vertices, the vertices' points, and per frame
// the points' numbers (ten-thousandths or float bits) and the vertices'
// octahedral normals.
function readFrames(bytes) {
  if (bytes.length < kHeaderBytes || String.fromCharCode(...bytes.subarray(0, 4)) !== kMagic) {
    throw new Error('the embedded frames are not in the form this page reads');
  }
  const header = new DataView(bytes.buffer, bytes.byteOffset, kHeaderBytes);
  const u32 = (i) => header.getUint32(4 + 4 * i, true);
  if (u32(0) !== kVersion) throw new Error('the embedded frames are of another version');
  const m = {
    triangles: u32(1), points: u32(2), vertices: u32(3), frames: u32(4),
    decimal: u32(5) === kDecimal, steps: u32(6),
  };
  let at = kHeaderBytes;
  // The next zigzag-coded LEB128 number, as a 32-bit difference.
  function next() {
    let z = 0, shift = 0, b;
    do {
      if (at >= bytes.length) throw new Error('the embedded frames end early');
      b = bytes[at++];
      z |= (b & 0x7f) << shift;
      shift += 7;
    } while (b & 0x80);
    return (z >>> 1) ^ -(z & 1);
  }
  m.indices = new Uint32Array(3 * m.triangles);
  for (let i = 0, last = 0; i < m.indices.length; ++i) m.indices[i] = last = (last + next()) | 0;
  m.pointOf = new Uint32Array(m.vertices);
  for (let i = 0, last = 0; i < m.vertices; ++i) m.pointOf[i] = last = (last + next()) | 0;
  // Each frame's numbers from their predictions (see page_data.h).
  function predicted(width, stride, Type) {
    const rows = [];
    for (let f = 0; f < m.frames; ++f) {
      const now = new Int32Array(width);
      const a = rows[f - 1], b = rows[f - 2];
      for (let i = 0; i < width; ++i) {
        const guess = f === 0 ? (i >= stride ? now[i - stride] : 0) : f === 1 ? a[i] : (2 * a[i] - b[i]) | 0;
        now[i] = (guess + next()) | 0;
      }
      rows.push(now);
    }
    return Type === Int32Array ? rows : rows.map((r) => Type.from(r));
  }
  m.positions = predicted(3 * m.points, 3, Int32Array);
  m.normals = predicted(2 * m.vertices, 2, Int16Array);
  if (at !== bytes.length) throw new Error('the embedded frames hold more than they say');
  const bits = new Int32Array(1), asFloat = new Float32Array(bits.buffer);
  // A coordinate as the frame file's reader makes it: the float nearest n
  // / 10000, which n / 10000 in double rounds to once more exactly.
  m.coordinate = m.decimal ? (n) => Math.fround(n / kTenThousand) : (n) => { bits[0] = n; return asFloat[0]; };
  return m;
}

function element(tag, attributes, parent, text) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (text !== undefined) e.textContent = text;
  parent.appendChild(e);
  return e;
}

function addStyle() {
  element('style', {}, document.head, `
    html, body { margin: 0; height: 100%; overflow: hidden; background: #20242c;
                 color: #e8ecf2; font: 14px system-ui, sans-serif; }
    canvas { display: block; }
    #tweenoid-caption { position: absolute; top: 8px; left: 12px; right: 12px; margin: 0;
                        text-shadow: 0 1px 2px #000; pointer-events: none; }
    #tweenoid-note { color: #ff9c8a; }
    #tweenoid-controls { position: absolute; left: 0; right: 0; bottom: 0; display: flex;
                         flex-wrap: wrap; gap: 8px; align-items: center; padding: 8px 12px;
                         background: rgba(12, 14, 18, 0.75); }
    #tweenoid-controls button { min-width: 2.4em; }
    #tweenoid-slider { flex: 1 1 200px; }
    #tweenoid-fps { width: 4.5em; }
    #tweenoid-frame-number { min-width: 7em; font-variant-numeric: tabular-nums; }
  `);
}

// The controls, in the order they stand on the bar.
function addControls() {
  const bar = element('div', { id: 'tweenoid-controls' }, body);
  const c = {};
  c.back = element('button', { id: 'tweenoid-back', title: 'One frame back (left arrow)' }, bar, kBackGlyph);
  c.play = element('button', { id: 'tweenoid-play', title: 'Play or pause (space)' }, bar, kPlayGlyph);
  c.forward = element('button', { id: 'tweenoid-forward', title: 'One frame forward (right arrow)' }, bar,
                      kForwardGlyph);
  c.slider = element('input', { id: 'tweenoid-slider', type: 'range', min: '0', value: '0', step: '1',
                                'aria-label': 'Frame' }, bar);
  c.number = element('span', { id: 'tweenoid-frame-number' }, bar);
  const speed = element('label', {}, bar, 'fps ');
  c.fps = element('input', { id: 'tweenoid-fps', type: 'number', min: '0.1', max: String(kMaxFps), step: 'any' },
                  speed);
  const bounce = element('label', {}, bar);
  c.bounce = element('input', { id: 'tweenoid-bounce', type: 'checkbox' }, bounce);
  bounce.append(' forth and back');
  const wire = element('label', {}, bar);
  c.wire = element('input', { id: 'tweenoid-wire', type: 'checkbox' }, wire);
  wire.append(' edges');
  c.reset = element('button', { id: 'tweenoid-reset', title: 'Back to the first view' }, bar, 'Reset view');
  return c;
}

// What the address asks for: the frame, or null, and whether to show the
// frame's coordinates.
function fromAddress() {
  const m = /(?:^|[#&])frame=(\d+)/.exec(location.hash);
  return { frame: m ? Number(m[1]) : null, coordinates: /(?:^|[#&])coordinates(?:&|$)/.test(location.hash) };
}

// Each edge of the mesh once (two triangles share it), as pairs of
// vertices.
function edgeIndex(m) {
  const seen = new Set();
  const pairs = [];
  for (let t = 0; t < m.indices.length; t += 3) {
    for (let k = 0; k < 3; ++k) {
      const a = m.indices[t + k], b = m.indices[t + (k + 1) % 3];
      const pa = m.pointOf[a], pb = m.pointOf[b];
      if (pa === pb) continue;
      const key = Math.min(pa, pb) * m.points + Math.max(pa, pb);
      if (seen.has(key)) continue;
      seen.add(key);
      pairs.push(a, b);
    }
  }
  return new Uint32Array(pairs);
}

function start(m, data, controls, address) {
  const frames = m.frames;
  const positions = new Float32Array(3 * m.vertices);
  const normals = new Float32Array(3 * m.vertices);
  const geometry = new THREE.BufferGeometry();
  const position = new THREE.BufferAttribute(positions, 3);
  const normal = new THREE.BufferAttribute(normals, 3);
  position.setUsage(THREE.DynamicDrawUsage);
  normal.setUsage(THREE.DynamicDrawUsage);
  geometry.setAttribute('position', position);
  geometry.setAttribute('normal', normal);
  geometry.setIndex(new THREE.BufferAttribute(m.indices, 1));

  // The bounds of every frame, so that one view serves the whole morph.
  const box = new THREE.Box3();
  const point = new THREE.Vector3();
  for (let f = 0; f < frames; ++f) {
    const p = m.positions[f];
    for (let i = 0; i < p.length; i += 3) {
      box.expandByPoint(point.set(m.coordinate(p[i]), m.coordinate(p[i + 1]), m.coordinate(p[i + 2])));
    }
  }
  geometry.boundingBox = box.clone();
  geometry.boundingSphere = box.getBoundingSphere(new THREE.Sphere());

  // The surface lies a little behind its edges, so that they show whole.
  const material = new THREE.MeshStandardMaterial({
    color: kColour, metalness: 0, roughness: 0.75, side: THREE.DoubleSide,
    polygonOffset: true, polygonOffsetFactor: 1, polygonOffsetUnits: 1,
  });
  const mesh = new THREE.Mesh(geometry, material);
  mesh.frustumCulled = false;  // the frames move the vertices the culling looks at
  let edges = null;

  const scene = new THREE.Scene();
  scene.background = new THREE.Color(kBackground);
  scene.add(mesh);
  scene.add(new THREE.HemisphereLight(0xffffff, 0x404850, 1.2));
  const camera = new THREE.PerspectiveCamera(kFieldOfView, 1, 0.01, 100);
  // A light at the eye, as in tweenoid-view's pictures.
  const headlight = new THREE.DirectionalLight(0xffffff, 2.0);
  camera.add(headlight);
  headlight.position.set(0, 0, 1);
  scene.add(camera);

  const renderer = new THREE.WebGLRenderer({ antialias: true });
  renderer.setPixelRatio(window.devicePixelRatio);
  body.insertBefore(renderer.domElement, body.firstChild);

  const sphere = geometry.boundingSphere;
  const radius = Math.max(sphere.radius, 1e-6);
  const orbit = new OrbitControls(camera, renderer.domElement);
  function resetView() {
    const distance = kFitMargin * radius / Math.sin(THREE.MathUtils.degToRad(kFieldOfView / 2));
    const az = THREE.MathUtils.degToRad(data.azimuth), el = THREE.MathUtils.degToRad(data.elevation);
    camera.position.set(Math.cos(el) * Math.sin(az), Math.sin(el), Math.cos(el) * Math.cos(az))
      .multiplyScalar(distance).add(sphere.center);
    camera.near = distance / 100;
    camera.far = distance * 100;
    camera.updateProjectionMatrix();
    orbit.target.copy(sphere.center);
    orbit.update();
  }
  function resize() {
    renderer.setSize(window.innerWidth, window.innerHeight);
    camera.aspect = window.innerWidth / Math.max(window.innerHeight, 1);
    camera.updateProjectionMatrix();
  }
  window.addEventListener('resize', resize);
  resize();
  resetView();

  // Edges a few pixels apart would hide the surface: their lines fade as
  // the triangles, at the first view, get smaller on the screen.
  function edgeOpacity() {
    const pixels = Math.min(window.innerWidth, window.innerHeight) / 2 / kFitMargin;
    const perTriangle = Math.PI * pixels * pixels / Math.max(m.triangles / 2, 1);
    const edge = Math.sqrt(2 * perTriangle);
    const opacity = kMaxEdgeOpacity * (edge - kFadedEdgePixels) / kEdgeFadePixels;
    return Math.min(kMaxEdgeOpacity, Math.max(kMinEdgeOpacity, opacity));
  }

  // The edges, made the first time they are asked for.
  function showEdges(on) {
    if (on && !edges) {
      const lines = new THREE.BufferGeometry();
      lines.setAttribute('position', position);
      lines.setIndex(new THREE.BufferAttribute(edgeIndex(m), 1));
      edges = new THREE.LineSegments(lines, new THREE.LineBasicMaterial({
        color: kEdgeColour, transparent: true, opacity: edgeOpacity(),
      }));
      edges.frustumCulled = false;
      scene.add(edges);
    }
    if (edges) edges.visible = on;
    body.dataset.edges = on ? String(edges.geometry.index.count / 2) : '0';
  }

  const state = { frame: 0, playing: false, direction: 1, since: 0 };
  controls.slider.max = String(frames - 1);
  controls.fps.value = String(data.fps);
  controls.bounce.checked = data.bounce;
  controls.wire.checked = data.wire;
  showEdges(data.wire);
  body.dataset.frames = String(frames);
  body.dataset.vertices = String(m.vertices);
  body.dataset.points = String(m.points);

  function show(frame) {
    state.frame = Math.min(Math.max(frame, 0), frames - 1);
    const p = m.positions[state.frame];
    const n = m.normals[state.frame];
    for (let v = 0; v < m.vertices; ++v) {
      const at = 3 * m.pointOf[v];
      positions[3 * v] = m.coordinate(p[at]);
      positions[3 * v + 1] = m.coordinate(p[at + 1]);
      positions[3 * v + 2] = m.coordinate(p[at + 2]);
      // The octahedron's point, its lower half unfolded, made of unit length.
      let x = n[2 * v] / m.steps, y = n[2 * v + 1] / m.steps;
      const z = 1 - Math.abs(x) - Math.abs(y);
      if (z < 0) {
        const fx = (1 - Math.abs(y)) * (x < 0 ? -1 : 1);
        y = (1 - Math.abs(x)) * (y < 0 ? -1 : 1);
        x = fx;
      }
      const length = Math.hypot(x, y, z) || 1;
      normals[3 * v] = x / length;
      normals[3 * v + 1] = y / length;
      normals[3 * v + 2] = z / length;
    }
    position.needsUpdate = true;
    normal.needsUpdate = true;
    controls.slider.value = String(state.frame);
    controls.number.textContent = `frame ${state.frame} of ${frames - 1}`;
    let lo = Infinity, hi = 0;
    const shown = [];
    for (let i = 0; i < p.length; i += 3) {
      const x = m.coordinate(p[i]), y = m.coordinate(p[i + 1]), z = m.coordinate(p[i + 2]);
      const r = Math.hypot(x, y, z);
      lo = Math.min(lo, r);
      hi = Math.max(hi, r);
      if (address.coordinates) shown.push(x, y, z);
    }
    body.dataset.frame = String(state.frame);
    body.dataset.radius = `${lo} ${hi}`;
    if (address.coordinates) body.dataset.coordinates = shown.join(' ');
  }
  function setPlaying(on) {
    state.playing = on && frames > 1;
    state.since = 0;
    controls.play.textContent = state.playing ? kPauseGlyph : kPlayGlyph;
  }
  function step(by) {
    setPlaying(false);
    show(state.frame + by);
  }
  // The next frame of the loop: 0 .. N again, or 0 .. N .. 1 forth and back.
  function advance() {
    if (!controls.bounce.checked) {
      show((state.frame + 1) % frames);
      return;
    }
    if (state.frame + state.direction < 0 || state.frame + state.direction >= frames) state.direction *= -1;
    show(state.frame + state.direction);
  }

  controls.back.addEventListener('click', () => step(-1));
  controls.forward.addEventListener('click', () => step(1));
  controls.play.addEventListener('click', () => setPlaying(!state.playing));
  controls.slider.addEventListener('input', () => {
    setPlaying(false);
    show(Number(controls.slider.value));
  });
  controls.wire.addEventListener('change', () => showEdges(controls.wire.checked));
  controls.reset.addEventListener('click', resetView);
  window.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'range' && e.target.type !== 'checkbox') return;
    if (e.key === 'ArrowLeft') step(-1);
    else if (e.key === 'ArrowRight') step(1);
    else if (e.key === ' ') setPlaying(!state.playing);
    else return;
    e.preventDefault();
  });

  if (address.frame !== null) {
    // As if the slider had been set there.
    controls.slider.value = String(address.frame);
    controls.slider.dispatchEvent(new Event('input'));
  } else {
    show(0);
    setPlaying(true);
  }

  let last = performance.now();
  renderer.setAnimationLoop((now) => {
    const dt = Math.max(0, (now - last) / 1000);
    last = now;
    const fps = Number(controls.fps.value);
    if (state.playing && fps > 0) {
      state.since += dt;
      const period = 1 / Math.min(fps, kMaxFps);
      // At most one frame per screen refresh: a slow machine slows the
      // morph down rather than skip frames.
      if (state.since >= period) {
        state.since = Math.min(state.since - period, period);
        advance();
      }
    }
    orbit.update();
    renderer.render(scene, camera);
    body.dataset.ready = '1';
  });
}

async function main() {
  addStyle();
  const source = document.getElementById('tweenoid-morph');
  const controls = addControls();
  // What tweenoid-view's options asked for: --fps, --bounce, --view, --wire.
  const data = {
    fps: Number(source.dataset.fps) || 24,
    bounce: source.dataset.bounce === 'true',
    azimuth: Number(source.dataset.azimuth) || 0,
    elevation: Number(source.dataset.elevation) || 0,
    wire: source.dataset.wire === 'true',
  };
  let frames;
  try {
    frames = readFrames(await inflate(decodeBase64(source.textContent)));
  } catch (e) {
    fail('cannot read the embedded frames: ' + (e && e.message ? e.message : e));
    return;
  }
  try {
    start(frames, data, controls, fromAddress());
  } catch (e) {
    fail(String(e && e.message ? e.message : e));
  }
}

main();
