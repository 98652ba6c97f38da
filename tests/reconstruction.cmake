# Tests of the tomogram programs: kernels, FFT, the stages and the thread layer in process.
suite_test(reconstruction_kernels_test SOURCES unit/reconstruction_kernels_test.cpp LIBS tomofbp)
suite_test(reconstruction_stages_test SOURCES unit/reconstruction_stages_test.cpp LIBS tomofbp)
suite_test(reconstruction_threads_test SOURCES unit/reconstruction_threads_test.cpp LIBS tomothreads)
