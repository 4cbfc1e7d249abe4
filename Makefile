# The two commands of the README, plus the benchmarks. CMake presets do the real work.
# pkg-config and dpkg-dev serve the consumer and package tests and `make package`; Python's headers, pybind11,
# pytest and Dask (python3-distributed) the Python module, its tests and its corpus example. The presets build
# with Ninja, which runs a job per core by itself.
# FluidSynth and its General MIDI SoundFont render the MIDI files to audio (FooterOptions::audio); zlib
# decodes the PNG pages in the tests.
DEPS_PACKAGES := cmake ninja-build g++ make libgtest-dev libbenchmark-dev lilypond pkg-config dpkg-dev \
	python3-dev pybind11-dev python3-pybind11 python3-pytest python3-distributed \
	libfluidsynth-dev fluid-soundfont-gm zlib1g-dev
# The package test has lintian look over the .deb; the engraving tests compare page images drawn by pdftoppm;
# the Python install test makes virtual environments and a wheel; the notebook test runs the example notebook
# under Jupyter's nbclient, converts it with nbconvert and looks at it in headless Chromium; MuseScore 3 reads
# the MusicXML copies back.
TEST_PACKAGES := lintian poppler-utils python3-venv python3-build python3-nbclient python3-ipykernel \
	python3-nbconvert python3-nbformat python3-pil chromium musescore3
# The fuzz build needs clang and its runtime libraries (libFuzzer and the sanitizers).
FUZZ_PACKAGES := clang libclang-rt-14-dev
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: musicxml-check demo programs example test test-default test-sanitize test-fuzz fuzz fuzz-build bench generated-scores package docs pictures deps build clean

demo: programs
	@./scripts/demo.sh build/default

# The library and the five programs only: the demo needs neither the examples nor the test suites.
programs: deps
	cmake --preset default
	cmake --build --preset programs -j $(JOBS)

example: build
	@cd build/default/examples && ./two_staff_example < /dev/null
	@echo " The PDF is at $(CURDIR)/build/default/examples/Two_Staff_Example.pdf"

test: test-default test-sanitize test-fuzz

test-default: deps
	@./scripts/install_deps.sh $(TEST_PACKAGES)
	cmake --preset default
	cmake --build --preset default -j $(JOBS)
	ctest --preset default -j $(JOBS)

test-sanitize: deps
	@./scripts/install_deps.sh $(TEST_PACKAGES)
	cmake --preset sanitize
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# Each fuzz target replays its corpus and fuzzes on for a short burst, so that the targets keep working.
test-fuzz: fuzz-build
	ctest --preset fuzz -j $(JOBS)

fuzz-build: deps
	@./scripts/install_deps.sh $(FUZZ_PACKAGES)
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS)

# Every fuzz target for FUZZ_RUNS executions under AddressSanitizer and UndefinedBehaviorSanitizer, growing
# the corpora in tests/fuzz/corpus; then COUNT=1000 generated scores engraved with the real LilyPond, and the
# MusicXML copies of 300 of them played by MuseScore 3 against LilyPond's MIDI files.
FUZZ_RUNS ?= 1000000
fuzz: fuzz-build
	./scripts/fuzz.sh build/fuzz $(FUZZ_RUNS)
	$(MAKE) generated-scores COUNT=1000
	$(MAKE) musicxml-check COUNT=300

# Engraves COUNT generated call sequences from seed FIRST with the real LilyPond; the score files that LilyPond
# refuses or complains about are kept in build/generated/failures with the calls that made them.
COUNT ?= 100
FIRST ?= 1
generated-scores: build
	@mkdir -p build/generated
	@cd build/generated && ../default/tests/engrave_generated $(COUNT) $(FIRST) $(CURDIR)/build/generated/failures

# The audio benchmark sets FluidSynth's own command line beside the library's rendering.
BENCH_PACKAGES := fluidsynth

bench: deps
	@./scripts/install_deps.sh $(BENCH_PACKAGES)
	cmake --preset bench
	cmake --build --preset bench -j $(JOBS)
	./scripts/bench.sh build/bench

# Writes the MusicXML copies of COUNT generated scores from seed FIRST, has MuseScore 3 play them and compares
# its MIDI files with LilyPond's; what differs is kept in build/musicxml/failures.
musicxml-check: build
	@./scripts/install_deps.sh musescore3
	@mkdir -p build/musicxml
	@cd build/musicxml && ../default/tests/musescore_check $(COUNT) $(FIRST) $(CURDIR)/build/musicxml/failures

# The Debian package (library, header, CMake and pkg-config files, programs; depends on lilypond), installing
# under /usr.
package: build
	cd build/default && cpack -G DEB
	@echo " The package is at $$(ls $(CURDIR)/build/default/package/stavewright_*.deb)"

# The HTML reference of the public header with the guide (docs/guide.md) as its main page, by Doxygen.
docs: deps
	@./scripts/install_deps.sh doxygen
	cd docs && doxygen Doxyfile
	@echo " The reference is at $(CURDIR)/build/docs/html/index.html"

# The pictures of the guide: the first page of each example's and score program's PDF, engraved for real, and
# the piano piece's MusicXML copy as MuseScore 3 draws it.
pictures: build
	@./scripts/install_deps.sh poppler-utils musescore3
	./scripts/pictures.sh build/default

build: deps
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

deps:
	@./scripts/install_deps.sh $(DEPS_PACKAGES)

clean:
	rm -rf build
