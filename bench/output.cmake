# Benchmarks of the integer output forms: 2048 x 2048 writes against libtiff in the same run.
find_package(TIFF REQUIRED)
suite_bench(output_bench_u16 SOURCES output_bench.cpp LIBS tiff_u16 TIFF::TIFF)
target_compile_definitions(output_bench_u16 PRIVATE OUTPUT_BENCH_BITS=16)
suite_bench(output_bench_u8 SOURCES output_bench.cpp LIBS tiff_u8 TIFF::TIFF)
target_compile_definitions(output_bench_u8 PRIVATE OUTPUT_BENCH_BITS=8)
