// Run-time choice between the AVX2 kernels and their portable twins.
//
// The library is built without -mavx2: AVX2 bodies carry a function-level target and
// run only after the processor said yes. Both paths give the same bits, so the
// switch that forces the portable path changes speed only; tests use it to cover both.
#pragma once

namespace qv::dot {

// Whether the processor runs AVX2; asked once per process.
bool cpu_has_avx2();

// Whether kernels take their AVX2 path now: the processor has AVX2 and the portable
// path is not forced.
bool avx2_enabled();

namespace test_hooks {
// Forces every kernel onto its portable path (true) or lets AVX2 back in (false).
void force_portable(bool on);
}  // namespace test_hooks

}  // namespace qv::dot
