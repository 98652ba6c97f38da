# Benchmarks of the GIF writer.
suite_bench(gif_writer_bench SOURCES gif_writer_bench.cpp)
