# Benchmarks of the tomogram programs: the stages against a STREAM triad, and whole runs of
# tomocast_u16 (bench/reconstruction_ctsim.sh times it side by side with ctsim's pjrec).
suite_bench(reconstruction_bench SOURCES reconstruction_bench.cpp LIBS tomofbp tomothreads)
target_compile_definitions(reconstruction_bench PRIVATE TOMO_BENCH_BIN="${SUITE_BIN_DIR}"
                           TOMO_BENCH_TOOLS="${CMAKE_BINARY_DIR}/tools"
                           TOMO_BENCH_DIR="${CMAKE_BINARY_DIR}/bench/tomo")
add_dependencies(reconstruction_bench tomocast_u16 phantom)
