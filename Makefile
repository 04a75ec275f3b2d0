# The two everyday commands:
#   make run    build the tool in Release and start it here (needs only a
#               compiler, CMake and make)
#   make test   install what the build needs, build with warnings as errors,
#               run every test
# and `make tools`, `make gif`, `make match-gif`, `make bench`, `make fuzz`,
# `make test-cross`, `make install`, `make uninstall`.
#
# Each builds with a preset of CMakePresets.json into a folder of its own
# (build/release, build/tools, build/bench, build/test, build/fuzz,
# build/cross/...), so that switching between them rebuilds nothing and
# mixes no options; `cmake --preset NAME` makes the same builds by hand.

BUILD_RELEASE := build/release
BUILD_TOOLS   := build/tools
BUILD_BENCH   := build/bench
BUILD_TEST    := build/test
BUILD_CROSS   := build/cross
JOBS          ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX        ?= /usr/local

# Debian packages: what the companion programs need, and what the tests add.
TOOL_PACKAGES := cmake make g++ pkg-config zlib1g-dev libpng-dev libgif-dev libassimp-dev libembree-dev
# The real clients the files are tried in: a browser, Blender (whose glTF
# importer needs numpy, which Debian's blender does not bring) and POV-Ray;
# and the glTF reader the tests read the animation files back with.
TEST_PACKAGES := $(TOOL_PACKAGES) libgtest-dev libvterm-dev libtinygltf-dev chromium \
                 blender python3-numpy povray
# clang with libFuzzer and the sanitizers, for the fuzz targets.
FUZZ_PACKAGES := $(TOOL_PACKAGES) clang libclang-rt-14-dev
# The cross compilers and the user-mode emulators of the other processors.
CROSS_PACKAGES := cmake make g++ g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user

.PHONY: run test fuzz test-cross release tools gif match-gif bench install uninstall clean

run: release
	@$(BUILD_RELEASE)/tweenoid

# The tool alone: no companion programs, no tests, no optional package.
release:
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

# tweenoid-view, tweenoid-convert and tweenoid-match, beside the tool in
# build/tools.
tools:
	@sh scripts/install-packages $(TOOL_PACKAGES)
	@cmake --preset tools >/dev/null
	@cmake --build --preset tools -j $(JOBS)

# The cube-to-sphere morph of the examples as docs/morph.gif. tweenoid
# names frames after the first six characters of the output name, so it
# runs in the folder where the frames belong.
gif: tools
	@rm -rf $(BUILD_TOOLS)/morph && mkdir -p $(BUILD_TOOLS)/morph docs
	@cd $(BUILD_TOOLS)/morph && printf '../../../examples/cube.raw ../../../examples/sphere.raw morph 24\n' | ../tweenoid >/dev/null
	@$(BUILD_TOOLS)/tools/view/tweenoid-view --gif docs/morph.gif --bounce --size 240x240 $(BUILD_TOOLS)/morph/morph*.raw
	@echo "wrote docs/morph.gif"

# The torus knot of the examples matched onto the ball, the same pair
# paired by position, and the Stanford bunny matched onto the teapot of the
# examples, as docs/match.gif, docs/unmatched.gif and docs/teapot.gif. The
# commands are the README's own (its lines between the match-gif marks),
# run in a folder with the objects, so the README is checked by them. The
# bunny is the one Debian's CGAL demo package ships among its data.
MATCH_GIF := $(BUILD_TOOLS)/match-gif
MATCH_GIF_PACKAGES := libcgal-demo
CGAL_DATA := /usr/share/doc/libcgal-dev/data.tar.gz
TOOL_PATH := $(CURDIR)/$(BUILD_TOOLS):$(CURDIR)/$(BUILD_TOOLS)/tools/convert:$(CURDIR)/$(BUILD_TOOLS)/tools/match:$(CURDIR)/$(BUILD_TOOLS)/tools/view
match-gif: tools
	@sh scripts/install-packages $(MATCH_GIF_PACKAGES)
	@rm -rf $(MATCH_GIF) && mkdir -p $(MATCH_GIF) docs
	@cp examples/knot.obj examples/ball.obj examples/teapot.obj $(MATCH_GIF)/
	@tar -xzf $(CGAL_DATA) -C $(MATCH_GIF) --strip-components=2 data/meshes/bunny00.off
	@sed -n '/^<!-- match-gif -->$$/,/^<!-- end match-gif -->$$/s/^    //p' README.md > $(MATCH_GIF)/commands.sh
	@cd $(MATCH_GIF) && PATH="$(TOOL_PATH):$$PATH" sh -e commands.sh >/dev/null
	@cp $(MATCH_GIF)/matched.gif docs/match.gif && cp $(MATCH_GIF)/unmatched.gif docs/unmatched.gif
	@cp $(MATCH_GIF)/teapot.gif docs/teapot.gif
	@echo "wrote docs/match.gif, docs/unmatched.gif and docs/teapot.gif"

test:
	@sh scripts/install-packages $(TEST_PACKAGES)
	cmake --preset test
	cmake --build --preset test -j $(JOBS)
	ctest --preset test -j $(JOBS)

# The fuzz targets, built with clang's libFuzzer and the address and
# undefined-behaviour sanitizers, each run for a bounded time: the triangle
# reader, and the import of mesh files through the import child, from
# seeds of every format the converter writes (the first byte picks the
# ending: 2k the k-th of the target's list). A failing input is left in
# build/fuzz/ and fails the run.
BUILD_FUZZ   := build/fuzz
FUZZ_SECONDS ?= 60
FUZZ_ENDINGS := obj stl ply off gltf glb dae x3d 3ds 3mf fbx x assbin
fuzz:
	@sh scripts/install-packages $(FUZZ_PACKAGES)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	@rm -rf $(BUILD_FUZZ)/seeds && mkdir -p $(BUILD_FUZZ)/seeds $(BUILD_FUZZ)/corpus
	@k=0; for e in $(FUZZ_ENDINGS); do \
	  $(BUILD_FUZZ)/tools/convert/tweenoid-convert examples/cube.raw $(BUILD_FUZZ)/seeds/cube.$$e 2>/dev/null || exit 1; \
	  { printf "\\$$(printf %o $$((2 * k)))"; cat $(BUILD_FUZZ)/seeds/cube.$$e; } > $(BUILD_FUZZ)/seeds/$$e; \
	  rm $(BUILD_FUZZ)/seeds/cube.$$e; k=$$((k + 1)); \
	done
	cd $(BUILD_FUZZ) && ./triangle_reader_fuzz -max_total_time=$$(( $(FUZZ_SECONDS) / 2 )) -print_final_stats=1 corpus
	cd $(BUILD_FUZZ) && ./mesh_import_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=30 -print_final_stats=1 seeds

# The same bytes on other processors: the tool alone built for the x87
# unit, for the integer extended arithmetic, for aarch64 and for big-endian
# s390x (static, run under qemu user-mode), and every case of a generated
# set run on all four, each frame, exit status and message compared.
CROSS_ARCHES := aarch64 s390x
test-cross:
	@sh scripts/install-packages $(CROSS_PACKAGES)
	@for preset in x87 soft $(foreach arch,$(CROSS_ARCHES),cross-$(arch)); do \
	  echo "building the tool with the preset $$preset"; \
	  cmake --preset $$preset >/dev/null && cmake --build --preset $$preset -j $(JOBS) || exit 1; \
	done
	$(BUILD_CROSS)/x87/cross_check --jobs $(JOBS) --work $(BUILD_CROSS)/cases \
	  x87=$(BUILD_CROSS)/x87/tweenoid soft=$(BUILD_CROSS)/soft/tweenoid \
	  $(foreach arch,$(CROSS_ARCHES),"$(arch)=qemu-$(arch) $(BUILD_CROSS)/$(arch)/tweenoid")

# Reading and writing against stdio, then whole runs of three workloads
# against the I/O floors, the stdio port and a numpy peer (when Debian's
# python3-numpy is there), with small objects, memory and the console in
# a terminal, then tweenoid-match on a million triangles.
bench:
	@sh scripts/install-packages $(TOOL_PACKAGES)
	@cmake --preset bench >/dev/null
	@cmake --build --preset bench -j $(JOBS)
	@$(BUILD_BENCH)/triangle_io_bench
	@echo
	@$(BUILD_BENCH)/whole_run_bench $(BUILD_BENCH)/tweenoid $(BUILD_BENCH)/stdio_baseline $(BUILD_BENCH)/io_floor bench/numpy_peer.py
	@echo
	@$(BUILD_BENCH)/tools/match/match_bench

# The programs and their manual pages under PREFIX: all of them, or with
# TOOLS=no the tool alone (which needs nothing but a compiler, CMake and
# make). The list of what went where stays in the build folder for
# uninstall.
ifeq ($(TOOLS),no)
INSTALL_FROM := $(BUILD_RELEASE)
install: release
else
INSTALL_FROM := $(BUILD_TOOLS)
install: tools
endif
	@cmake --install $(INSTALL_FROM) --prefix $(PREFIX)

uninstall:
	@for d in $(BUILD_RELEASE) $(BUILD_TOOLS); do \
	  m=$$d/install_manifest.txt; [ -f $$m ] || continue; found=1; \
	  while IFS= read -r f || [ -n "$$f" ]; do rm -f -- "$$f" && echo "-- Removed: $$f"; done < $$m; \
	  rm -f $$m; \
	done; [ -n "$$found" ] || { echo "nothing installed from $(BUILD_RELEASE) or $(BUILD_TOOLS)" >&2; exit 1; }

clean:
	rm -rf build
