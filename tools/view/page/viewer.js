// The script of the page that tweenoid-view --html writes: it shows the
// morph embedded in the page (the glTF binary that tweenoid-convert
// --animation writes, base64 in the element #tweenoid-morph) as a lit,
// shaded object, and lets the user play it, step through it and turn it.
//
// Every frame shows exactly as the file gives it: frame k is the mesh with
// its morph target k at weight 1 and every other at 0, never a blend of two.
//
// For tests and scripts the page keeps its state on <body>: data-ready
// once the first frame is drawn, data-frame and data-frames, data-vertices
// (of the mesh), data-radius ("MIN MAX" distance of the shown frame's
// vertices from the origin) and data-error for anything that went wrong.
// The address may name the frame to show, paused: page.html#frame=24.

import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/examples/jsm/controls/OrbitControls.js';

const kFieldOfView = 30;            // degrees, as tweenoid-view's pictures
const kFitMargin = 1.15;            // room around the object's sphere
const kBackground = 0x20242c;
const kColour = 0xc8d0dc;
const kMaxFps = 1000;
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

function decodeBase64(text) {
  const binary = atob(text.trim());
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
  return bytes.buffer;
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
  wire.append(' wireframe');
  c.reset = element('button', { id: 'tweenoid-reset', title: 'Back to the first view' }, bar, 'Reset view');
  return c;
}

// The frame the address asks for, or null.
function frameFromAddress() {
  const m = /(?:^|[#&])frame=(\d+)/.exec(location.hash);
  return m ? Number(m[1]) : null;
}

function start(gltf, data, controls) {
  let mesh = null;
  gltf.scene.traverse((o) => { if (o.isMesh && !mesh) mesh = o; });
  if (!mesh) throw new Error('the embedded file holds no mesh');
  const geometry = mesh.geometry;
  const base = geometry.attributes.position;
  const targets = geometry.morphAttributes.position || [];
  const frames = targets.length + 1;

  // Every frame's coordinates as the renderer forms them: frame 0 plus the
  // target, in single precision.
  function vertex(frame, i, out) {
    for (let a = 0; a < 3; ++a) {
      const b = base.array[3 * i + a];
      out[a] = frame === 0 ? b : Math.fround(b + targets[frame - 1].array[3 * i + a]);
    }
    return out;
  }

  const material = new THREE.MeshStandardMaterial({
    color: kColour, metalness: 0, roughness: 0.75, flatShading: true, side: THREE.DoubleSide,
  });
  mesh.material = material;
  // The bounds of every frame, so that one view serves the whole morph.
  const box = new THREE.Box3();
  const p = [0, 0, 0];
  const point = new THREE.Vector3();
  for (let f = 0; f < frames; ++f) {
    for (let i = 0; i < base.count; ++i) box.expandByPoint(point.fromArray(vertex(f, i, p)));
  }
  geometry.boundingBox = box.clone();
  geometry.boundingSphere = box.getBoundingSphere(new THREE.Sphere());
  mesh.frustumCulled = false;  // the morph moves the vertices the culling looks at

  const scene = new THREE.Scene();
  scene.background = new THREE.Color(kBackground);
  scene.add(gltf.scene);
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

  const state = { frame: 0, playing: false, direction: 1, since: 0 };
  controls.slider.max = String(frames - 1);
  controls.fps.value = String(data.fps);
  controls.bounce.checked = data.bounce;
  controls.wire.checked = data.wire;
  material.wireframe = data.wire;
  body.dataset.frames = String(frames);
  body.dataset.vertices = String(base.count);

  function show(frame) {
    state.frame = Math.min(Math.max(frame, 0), frames - 1);
    const influences = mesh.morphTargetInfluences || [];
    for (let t = 0; t < influences.length; ++t) influences[t] = t === state.frame - 1 ? 1 : 0;
    controls.slider.value = String(state.frame);
    controls.number.textContent = `frame ${state.frame} of ${frames - 1}`;
    let lo = Infinity, hi = 0;
    for (let i = 0; i < base.count; ++i) {
      const r = Math.hypot(...vertex(state.frame, i, p));
      lo = Math.min(lo, r);
      hi = Math.max(hi, r);
    }
    body.dataset.frame = String(state.frame);
    body.dataset.radius = `${lo} ${hi}`;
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
  controls.wire.addEventListener('change', () => { material.wireframe = controls.wire.checked; });
  controls.reset.addEventListener('click', resetView);
  window.addEventListener('keydown', (e) => {
    if (e.target instanceof HTMLInputElement && e.target.type !== 'range' && e.target.type !== 'checkbox') return;
    if (e.key === 'ArrowLeft') step(-1);
    else if (e.key === 'ArrowRight') step(1);
    else if (e.key === ' ') setPlaying(!state.playing);
    else return;
    e.preventDefault();
  });

  const asked = frameFromAddress();
  if (asked !== null) {
    // As if the slider had been set there.
    controls.slider.value = String(asked);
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

function main() {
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
  new GLTFLoader().parse(decodeBase64(source.textContent), '', (gltf) => {
    try {
      start(gltf, data, controls);
    } catch (e) {
      fail(String(e && e.message ? e.message : e));
    }
  }, (e) => fail('cannot read the embedded morph: ' + (e && e.message ? e.message : e)));
}

main();
