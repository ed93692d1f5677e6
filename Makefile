# Quorizel: `make run` builds and starts the editor, `make test` builds with sanitizers and runs every test.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 30
GEN := -G Ninja

RELEASE := build/release
ASAN := build/asan
FUZZ := build/fuzz

.PHONY: run play test bench fuzz deps build clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF > /dev/null
	@cmake --build $(RELEASE) -j $(JOBS)

run: build
	@exec $(RELEASE)/bin/quorizel $(ARGS)

play: build
	@exec $(RELEASE)/bin/qzplayer $(ARGS)

test: deps
	@cmake -S . -B $(ASAN) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_BENCH=OFF > /dev/null
	@cmake --build $(ASAN) -j $(JOBS)
	@scripts/run-tests $(ASAN) $(JOBS)

bench: deps
	@cmake -S . -B $(RELEASE) $(GEN) -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON > /dev/null
	@cmake --build $(RELEASE) -j $(JOBS)
	@for b in $(RELEASE)/benchmarks/*; do [ -x "$$b" ] || continue; echo "== $$b"; "$$b" || exit 1; done

fuzz: deps
	@CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQZ_FUZZ=ON > /dev/null
	@cmake --build $(FUZZ) -j $(JOBS)
	@scripts/run-fuzzers $(FUZZ)/fuzzers $(FUZZ_SECONDS)

clean:
	rm -rf build
