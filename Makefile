# Two commands for a fresh machine: `make run` and `make test`.
BUILD         ?= build
ASAN_BUILD    ?= build-asan
RELEASE_BUILD ?= build-release
# Our own builds stop at any warning; a release build for use does not, unless asked (CI).
RELEASE_WERROR ?= OFF
JOBS          ?= $(shell nproc)
CMAKE_GEN     := -G Ninja

.PHONY: run test build build-asan release configure bootstrap format format-check lint bench clean screenshots \
        install uninstall deb icons soak fuzz

# The desktop window when a display can be opened, the console otherwise; HEADLESS=--headless
# asks for the console.
HEADLESS      ?=
run: configure run/pexom.ini
	cmake --build $(BUILD) -j $(JOBS) --target pexom
	./$(BUILD)/pexom $(HEADLESS) run/pexom.ini

# The normal tree's tests run before the sanitizer tree is built, so that a failure shows
# early. Tests wait far more than they compute: ctest runs twice as many at once as there are
# jobs, at least 4.
CTEST_JOBS    ?= $(shell echo $$(( 2 * $(JOBS) > 4 ? 2 * $(JOBS) : 4 )))
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(CTEST_JOBS)
	$(MAKE) --no-print-directory build-asan
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(CTEST_JOBS)

bootstrap:
	scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPEXOM_WERROR=ON

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-asan: bootstrap
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DPEXOM_SANITIZE=ON -DPEXOM_WERROR=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The optimised binary alone, as a user or packager builds it.
release: bootstrap
	cmake -S . -B $(RELEASE_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DPEXOM_WERROR=$(RELEASE_WERROR)
	cmake --build $(RELEASE_BUILD) -j $(JOBS) --target pexom

# The release build installed as a desktop program under PREFIX: `make install PREFIX=~/.local`
# (DESTDIR=... stages it elsewhere). `make uninstall` (same DESTDIR) removes what that install
# put there and nothing of the user's; its list is kept apart from the build's install manifest,
# which `make deb` rewrites with the package's paths. `make deb` makes the Debian package in
# $(RELEASE_BUILD)/package/.
PREFIX        ?= /usr/local
INSTALLED_LIST = $(RELEASE_BUILD)/make_install_manifest.txt
install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE_BUILD) --prefix $(PREFIX)
	cp $(RELEASE_BUILD)/install_manifest.txt $(INSTALLED_LIST)

uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(INSTALLED_LIST) -P cmake/uninstall.cmake
	rm -f $(INSTALLED_LIST)

deb: release
	cpack -G DEB --config $(RELEASE_BUILD)/CPackConfig.cmake -B $(RELEASE_BUILD)/package

# The icon's PNG sizes, drawn again from its SVG after a change.
ICON_SIZES    := 16 22 24 32 48 64 128 256
icons:
	scripts/bootstrap icons
	for size in $(ICON_SIZES); do \
	    mkdir -p desktop/icons/hicolor/$${size}x$${size}/apps && \
	    rsvg-convert -w $$size -h $$size desktop/icons/pexom.svg \
	        -o desktop/icons/hicolor/$${size}x$${size}/apps/pexom.png || exit 1; \
	done

# The ready settings folder of `make run`, made once from the documented sample.
run/pexom.ini: | examples/pexom.ini
	mkdir -p run/cache
	cp examples/*.lst run/
	sed 's|^cachedir=.*|cachedir=$(CURDIR)/run/cache/|' examples/pexom.ini > $@

# The README's pictures of the desktop program, taken under Xvfb.
screenshots: configure
	scripts/bootstrap screenshots
	cmake --build $(BUILD) -j $(JOBS) --target gui_screenshots
	xvfb-run -a -s "-screen 0 1024x768x24" sh -c 'openbox & sleep 1; ./$(BUILD)/gui_screenshots docs/screenshots; kill $$!'

# clang-tidy with the tree's .clang-tidy over src/, on the compile commands of $(BUILD); any
# finding fails. Not part of `make test`; CI runs it.
lint: configure
	scripts/bootstrap lint
	run-clang-tidy -quiet -p $(BUILD) -j $(JOBS) '$(CURDIR)/src/'

# Speed beside the origin served directly, on loopback, with its own nginx origin (HTTP and
# HTTPS); PEERS=1 adds tinyproxy, Squid, Privoxy and mitmproxy, QUICK=1 makes the runs short. Tables in bench/results/. Never
# part of `make test`.
bench: configure
	scripts/bootstrap bench $(if $(filter 1 yes true,$(PEERS)),peers)
	cmake --build $(BUILD) -j $(JOBS) --target pexom https_load
	python3 -B bench/bench.py --pexom $(BUILD)/pexom --results bench/results \
	    $(if $(filter 1 yes true,$(PEERS)),--peers) $(if $(filter 1 yes true,$(QUICK)),--quick) $(BENCH_ARGS)

# Load through the binary for SOAK_SECONDS (default ten minutes): 128 keep-alive clients, every
# body checked, connect/close storms, descriptors and memory back to their baseline. `make test`
# runs a short one. Not part of `make test`.
SOAK_SECONDS ?= 600
soak: configure
	cmake --build $(BUILD) -j $(JOBS) --target soak_tests
	SOAK_SECONDS=$(SOAK_SECONDS) ./$(BUILD)/soak_tests

# libFuzzer over every parser, FUZZ_SECONDS each (FUZZ_JOBS at once), with clang, ASan and UBSan;
# the corpora grow in $(FUZZ_BUILD)/corpus, inputs that break a target land in
# $(FUZZ_BUILD)/artifacts. Not part of `make test`, which replays the seeds of fuzz/corpus.
FUZZ_BUILD    ?= build-fuzz
FUZZ_SECONDS  ?= 60
FUZZ_JOBS     ?= 6
fuzz:
	scripts/bootstrap fuzz
	cmake -S fuzz -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	fuzz/run_fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

FORMAT_FILES   = $$(git ls-files '*.cpp' '*.h' 'tests/browser/*.mjs')
format:
	clang-format -i $(FORMAT_FILES)

# What `make format` would change fails it (CI).
format-check:
	clang-format --dry-run -Werror $(FORMAT_FILES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(RELEASE_BUILD) $(FUZZ_BUILD)
