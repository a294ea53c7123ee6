# The two commands for a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
# Seconds per fuzz target: a short run in `make test`, a longer one in `make fuzz`.
FUZZ_SMOKE_SECONDS ?= 20
FUZZ_SECONDS ?= 600
FUZZ_TARGETS = arg_decode asset_lookup http_scope

.PHONY: deps build build-test run test unit e2e bench format clean
.PHONY: check asan tsan fuzz-build fuzz-smoke fuzz fuzz-run
.PHONY: deps-test package package-test

deps:
	@bash scripts/install-deps.sh
	@$(MAKE) --no-print-directory node_modules/.installed

# The test bench and the packaging tools, on top of what building and running
# need. A release build configured before it was there finds GoogleTest now.
deps-test: deps
	@bash scripts/install-deps.sh test
	@if grep -qs 'GTest_DIR-NOTFOUND' $(BUILD)/CMakeCache.txt; then cmake $(BUILD) > /dev/null; fi

node_modules/.installed: package-lock.json
	npm ci --no-audit --no-fund
	@touch $@

# The cloud pet service's origin of the release build, for example
#   make run MIVO_CLOUD_ORIGIN=https://pets.example.org
# Given, a value that differs from the one in $(BUILD) reconfigures it, and the
# next build rebuilds what depends on it (the pages too). Not given, $(BUILD)
# keeps the origin it was last given, at first CMake's default.
MIVO_CLOUD_ORIGIN ?=
cloud_origin_flag = $(if $(MIVO_CLOUD_ORIGIN),-DMIVO_CLOUD_ORIGIN='$(MIVO_CLOUD_ORIGIN)')

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(cloud_origin_flag)

build: deps $(BUILD)/CMakeCache.txt
ifneq ($(MIVO_CLOUD_ORIGIN),)
	@if [ "$$(sed -n 's/^MIVO_CLOUD_ORIGIN:STRING=//p' $(BUILD)/CMakeCache.txt)" != '$(MIVO_CLOUD_ORIGIN)' ]; then \
	  cmake -S . -B $(BUILD) $(cloud_origin_flag) && rm -f $(BUILD)/web.stamp; \
	fi
endif
	cmake --build $(BUILD) -j $(JOBS)

# The test build allows WebDriver automation and trusts the tests' own CA.
$(TEST_BUILD)/test-ca/ca.pem:
	bash scripts/make-test-ca.sh $(TEST_BUILD)/test-ca

$(TEST_BUILD)/CMakeCache.txt: | $(TEST_BUILD)/test-ca/ca.pem
	cmake -S . -B $(TEST_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIVO_TEST_BUILD=ON \
	  -DMIVO_CLOUD_ORIGIN=https://127.0.0.1:18443 -DMIVO_TEST_CA_FILE=$(CURDIR)/$(TEST_BUILD)/test-ca/ca.pem

build-test: deps-test $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS) --target mivo

run: build
	./$(BUILD)/mivo

# The page tests run once more with every build setting changed: a page or a
# test that keeps a copy of one no longer matches the build it is part of.
unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	MIVO_BUILD_SETTINGS=$(CURDIR)/$(BUILD)/build_settings.json npm run --silent test:unit
	node -e 'const s = require(process.argv[1]); for (const k in s) s[k] += typeof s[k] === "number" ? 7 : "7"; console.log(JSON.stringify(s))' \
	  $(CURDIR)/$(BUILD)/build_settings.json > $(BUILD)/build_settings_changed.json
	MIVO_BUILD_SETTINGS=$(CURDIR)/$(BUILD)/build_settings_changed.json npm run --silent test:unit

e2e: build build-test
	MIVO_BIN=$(CURDIR)/$(BUILD)/mivo MIVO_TEST_BIN=$(CURDIR)/$(TEST_BUILD)/mivo \
	  MIVO_WEB_DIR=$(CURDIR)/$(BUILD)/web MIVO_TEST_CA_DIR=$(CURDIR)/$(TEST_BUILD)/test-ca \
	  npm run --silent test:e2e

test: deps-test unit check asan tsan fuzz-smoke e2e package-test

# The Debian package of the release build (build/<name>_<version>_<arch>.deb),
# checked with lintian, desktop-file-validate and appstreamcli.
package_deb = $(shell node -p 'require("./$(BUILD)/package_info.json").deb')
package: deps-test build
	cd $(BUILD) && cpack -G DEB > cpack.log || { cat cpack.log; exit 1; }
	bash scripts/check-package.sh $(package_deb)

# Installs the package, starts it as a launcher does and removes it again
# (root only; it says why it is skipped otherwise).
package-test: package
	MIVO_PACKAGE_INFO=$(CURDIR)/$(BUILD)/package_info.json \
	  npx vitest run --config tests/e2e/vitest.config.ts tests/e2e/package.test.ts

# Type checks: the pages with svelte-check, the tests and benchmarks with tsc.
check: deps
	npm run --silent check:pages
	npm run --silent check:tests

# The native unit tests under AddressSanitizer + UndefinedBehaviorSanitizer,
# and under ThreadSanitizer; each build has its own folder.
$(ASAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=address,undefined

asan: deps-test $(ASAN_BUILD)/CMakeCache.txt
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target mivo_tests
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS)

$(TSAN_BUILD)/CMakeCache.txt:
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DMIVO_SANITIZE=thread

tsan: deps-test $(TSAN_BUILD)/CMakeCache.txt
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target mivo_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/native/tsan.supp ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang), each run from its committed seed corpus. New
# inputs go to the build folder, never into the committed corpus.
$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DMIVO_FUZZ=ON

fuzz-build: deps-test $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz-smoke: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_SMOKE_SECONDS)

fuzz: fuzz-build
	@$(MAKE) --no-print-directory fuzz-run FUZZ_RUN_SECONDS=$(FUZZ_SECONDS)

fuzz-run:
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t $(FUZZ_BUILD)/artifacts/$$t; \
	  echo "fuzzing $$t for $(FUZZ_RUN_SECONDS) s"; \
	  log=$(FUZZ_BUILD)/fuzz_$$t.log; \
	  if ! ./$(FUZZ_BUILD)/tests/fuzz/fuzz_$$t -max_total_time=$(FUZZ_RUN_SECONDS) -print_final_stats=1 \
	      -artifact_prefix=$(FUZZ_BUILD)/artifacts/$$t/ $(FUZZ_BUILD)/corpus/$$t tests/fuzz/$$t/corpus \
	      > $$log 2>&1; then tail -n 60 $$log; echo "fuzz_$$t failed: see $$log"; exit 1; fi; \
	  grep -E '^(Done|stat::number_of_executed_units)' $$log || true; \
	done

# Figures, not tests: asset lookup, argument decoding, start-up, IPC, one
# frame of the jellyfish, and the CPU and memory of the animating pet against
# chromium.
bench: build build-test
	cmake --build $(BUILD) --target bench -j $(JOBS)
	./$(BUILD)/bench/asset_bench
	./$(BUILD)/bench/ipc_decode_bench
	MIVO_BIN=$(CURDIR)/$(BUILD)/mivo MIVO_TEST_BIN=$(CURDIR)/$(TEST_BUILD)/mivo npx tsx bench/startup_bench.ts
	npx tsx bench/pet_frame_bench.ts
	MIVO_BIN=$(CURDIR)/$(BUILD)/mivo MIVO_WEB_DIR=$(CURDIR)/$(BUILD)/web npx tsx bench/pet_cpu_bench.ts

format:
	clang-format -i $$(git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp')

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) pages/.svelte-kit
