# Thin wrapper over scripts/install-deps, CMake and CTest.
.PHONY: deps build guest run test test-sanitize test-tsan fuzz bench clean

BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CTEST_FLAGS = --output-on-failure --no-tests=error -j $(JOBS)
FUZZ_SECONDS ?= 20
DECODER_FUZZERS = wire request_body port_flag mcp_lines vm_options
# Clones in other folders (CI) share the compiler cache.
export CCACHE_BASEDIR := $(CURDIR)

deps:
	scripts/install-deps

build: deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build build -j $(JOBS)

# The tiny EFI guest that the QEMU tests boot: build/vm/test/guest/root.img.
guest: build
	cmake --build build --target guestvm_test_guest

# Starts the browser bridge daemon in the background on its default port (does nothing when one
# already answers there), then shows its status.
run: build
	build/daemon/velto-tabrelay start
	build/daemon/velto-tabrelay status

test: build
	ctest --test-dir build $(CTEST_FLAGS)

# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers.
# The tests of real QEMU guests and of the real browser run in the normal build only.
test-sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELTO_SANITIZE=address,undefined
	cmake --build build-asan -j $(JOBS)
	ctest --test-dir build-asan $(CTEST_FLAGS) -LE 'qemu|browser|wayland'
	$(MAKE) fuzz
	$(MAKE) test-tsan

# Tests labelled "concurrency" once more, under ThreadSanitizer.
test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_SANITIZE=thread
	cmake --build build-tsan -j $(JOBS)
	ctest --test-dir build-tsan --output-on-failure --no-tests=ignore -j $(JOBS) -L concurrency

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTO_FUZZ=ON \
	  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
	  -DVELTO_SANITIZE=address,undefined
	cmake --build build-fuzz -j $(JOBS)
	build-fuzz/fuzz/fuzz_helper_lines -max_total_time=$(FUZZ_SECONDS) -max_len=4096 \
	  -dict=fuzz/helper_lines.dict -print_final_stats=1 > build-fuzz/helper_lines.log 2>&1 \
	  || { tail -n 60 build-fuzz/helper_lines.log; exit 1; }
	tail -n 3 build-fuzz/helper_lines.log
	build-fuzz/fuzz/fuzz_png_encoder -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -len_control=0 \
	  -print_final_stats=1 > build-fuzz/png_encoder.log 2>&1 \
	  || { tail -n 60 build-fuzz/png_encoder.log; exit 1; }
	tail -n 3 build-fuzz/png_encoder.log
	@# The daemon's and the VM library's decoders, each started from a copy of its seed corpus so
	@# that a run never writes into the repository.
	for name in $(DECODER_FUZZERS); do \
	  rm -rf build-fuzz/corpus/$$name && mkdir -p build-fuzz/corpus/$$name && \
	  cp fuzz/corpus/$$name/* build-fuzz/corpus/$$name/ && \
	  build-fuzz/fuzz/fuzz_$$name build-fuzz/corpus/$$name -max_total_time=$(FUZZ_SECONDS) \
	    -max_len=4096 -dict=fuzz/$$name.dict -artifact_prefix=build-fuzz/$$name- \
	    -print_final_stats=1 > build-fuzz/$$name.log 2>&1 \
	    || { tail -n 60 build-fuzz/$$name.log; exit 1; }; \
	  tail -n 3 build-fuzz/$$name.log; \
	done

bench: build
	build/bench/helper_ping_bench
	build/bench/helper_mcp_bench
	node bench/guestvm_addon_bench.js build/vm/src/addon/package build/bench/guestvm_call_timing
	node bench/guestvm_qemu_bench.js build/vm/src/addon/package build/vm/test/guest/root.img
	build/bench/tabrelay_load_bench
	node bench/tabrelay_mcp_bench.js build/daemon/velto-tabrelay
	node bench/tabrelay_extension_bench.js build/daemon/velto-tabrelay
	build/bench/helper_desktop_bench

# The C++ sources in the repository's .clang-format style: rewrite them, or only check them.
CLANG_FORMAT ?= clang-format-14
format: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) -i

format-check: deps
	git ls-files -z '*.cpp' '*.h' | xargs -0 $(CLANG_FORMAT) --dry-run --Werror

clean:
	rm -rf build build-asan build-tsan build-fuzz
