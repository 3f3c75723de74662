# Top-level commands. Each one installs what is missing, configures and builds.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PLAY_ARGS ?=
# More cache settings for both configurations (CI adds -DSHAMBLE_WERROR=ON).
EXTRA_CMAKE_FLAGS ?=

.PHONY: setup check-layers configure build test play sanitize fuzz clean

setup:
	bash scripts/setup.sh

# Fails on an #include that runs against the layer order (README, "Layers").
check-layers:
	bash scripts/check_layers.sh

configure: setup
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) $(EXTRA_CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

play: build
	$(BUILD)/shamble play $(PLAY_ARGS)

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DSHAMBLE_SANITIZE=ON -DSHAMBLE_BENCHMARKS=OFF $(EXTRA_CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan --output-on-failure -j $(JOBS)

# Every fuzz target of fuzz/ in build-fuzz/ (clang, libFuzzer, ASan and UBSan),
# each for FUZZ_SECONDS, FUZZ_JOBS at once (scripts/fuzz.sh).
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= 2
fuzz: setup
	JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) EXTRA_CMAKE_FLAGS="$(EXTRA_CMAKE_FLAGS)" bash scripts/fuzz.sh long

clean:
	rm -rf $(BUILD) build-asan build-fuzz
