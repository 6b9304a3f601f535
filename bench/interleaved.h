// Start-up shared by the benchmarks: their repetitions are interleaved, so
// that other work on the machine disturbs every benchmark of a program alike.
#pragma once

#include <benchmark/benchmark.h>

#include <vector>

inline void InitializeInterleaved(int argc, char** argv) {
  static char interleave[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
}
