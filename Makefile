# The two commands for a fresh machine: `make run` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
TEST_BUILD ?= build-test

.PHONY: deps build build-test run test unit e2e bench format clean

deps:
	@bash scripts/install-deps.sh
	@$(MAKE) --no-print-directory node_modules/.installed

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

build-test: deps $(TEST_BUILD)/CMakeCache.txt
	cmake --build $(TEST_BUILD) -j $(JOBS) --target mivo

run: build
	./$(BUILD)/mivo

unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	npm run --silent test:unit

e2e: build build-test
	MIVO_BIN=$(CURDIR)/$(BUILD)/mivo MIVO_TEST_BIN=$(CURDIR)/$(TEST_BUILD)/mivo \
	  MIVO_WEB_DIR=$(CURDIR)/$(BUILD)/web MIVO_TEST_CA_DIR=$(CURDIR)/$(TEST_BUILD)/test-ca \
	  npm run --silent test:e2e

test: unit e2e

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
	rm -rf $(BUILD) $(TEST_BUILD) pages/.svelte-kit
