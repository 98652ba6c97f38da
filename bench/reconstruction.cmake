# Benchmarks of the tomogram programs: the stages against a STREAM triad, and whole runs.
suite_bench(reconstruction_bench SOURCES reconstruction_bench.cpp LIBS tomofbp tomothreads)
