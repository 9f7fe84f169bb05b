# The two commands of the README: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)

.PHONY: run test deps configure build installer format format-check layer-check page-tables test-cpp test-asan test-ui test-e2e clean

deps:
	scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The installer the update feed publishes: $(BUILD)/Kelto-{version}-setup.run.
installer: build
	scripts/make-installer $(BUILD)/kelto $(BUILD)

run: build
	$(BUILD)/kelto

test: build format-check layer-check test-cpp test-asan test-ui test-e2e

# The C++ files as clang-format writes them; `make format` rewrites them so.
CXX_SOURCES = git ls-files -z '*.cpp' '*.hpp'

format:
	$(CXX_SOURCES) | xargs -0 clang-format -i

format-check: deps
	$(CXX_SOURCES) | xargs -0 clang-format --dry-run --Werror

# The page's copy of the back end's tables, written again from the build.
page-tables: build
	$(BUILD)/kelto-cmd --page-tables > ui/src/bridge/backendTables.ts

# Every #include of the back end as the README's layer table allows it.
layer-check:
	scripts/check-layers

test-cpp: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The C++ unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELTO_SANITIZE=ON -DKELTO_BUILD_PAGE=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS) -L unit

test-ui: deps
	@if [ -f ui/package.json ]; then cd ui && npm run typecheck && npm test; fi

test-e2e: build
	@if [ -x tests/e2e/run ]; then tests/e2e/run $(BUILD); fi

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
