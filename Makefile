# One-word entry points: `make test` sets up, builds and runs every test; `make run` tries
# the panel against the simulated robot.
.PHONY: all setup build test test-native test-asan test-win32 run run-windows bench format format-check fuzz \
        soak clean \
        package package-windows

all: build

setup:
	@scripts/setup.sh

build: setup
	cmake --preset default >/dev/null
	cmake --build --preset default

test: setup
	$(MAKE) --no-print-directory format-check
	$(MAKE) --no-print-directory test-native
	$(MAKE) --no-print-directory test-asan
	$(MAKE) --no-print-directory test-win32

test-native:
	cmake --preset default >/dev/null
	cmake --build --preset default
	scripts/in-netns.sh ctest --preset default

test-asan:
	cmake --preset asan >/dev/null
	cmake --build --preset asan
	scripts/in-netns.sh ctest --preset asan

test-win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32
	scripts/in-netns.sh scripts/wine-ctest.sh build/win32 -LE bench

# The .deb, in build/package, built as a packager builds it: a plain configure of the programs
# alone, where warnings are not errors.
package: setup
	cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF >/dev/null
	cmake --build build/package
	cd build/package && cpack -G DEB

# The zip and the installer for Windows, in build/win32.
package-windows: setup
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 --target package-windows

run: build
	scripts/run-panel.sh build/default

# The Windows program under wine on this display, against roxu-sim, in a throwaway prefix.
run-windows: setup
	cmake --preset default >/dev/null
	cmake --build --preset default --target roxu-sim
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 --target roxu-panel
	scripts/run-windows.sh build/win32 build/default

fuzz: setup
	scripts/fuzz.sh

# At least half an hour of start-up, panel and Quit cycles; figures in build/soak.log.
soak: setup
	scripts/soak.sh

bench: build
	if [ "$${ROXU_SKIP_WINDOWS:-0}" != 1 ]; then \
	    cmake --preset win32 >/dev/null && cmake --build --preset win32; fi
	scripts/bench.sh build/default

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that differs from .clang-format, on a system or toolkit header (or a test of
# the platform) in code outside platform/ and sim/, and on an include against the folders'
# directions (the table in scripts/check-includes.py, tried on its own cases first).
format-check:
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')
	scripts/check-includes.py --self-test
	scripts/check-includes.py

clean:
	rm -rf build
